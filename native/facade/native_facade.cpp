/*
 * Carries the interface core's calls to the native services on behalf of one window. Each command
 * method first has the capability set check the command under the window's label, and then turns
 * to a registered service, the event hub or the configuration. A refusal therefore comes before a
 * service is looked up. The SQL and dialog methods are coroutines that take their arguments by
 * value, while the two updater methods hand on the service's own task.
 */
#include "native/facade/native_facade.h"

#include "native/bridge/bridge_error.h"
#include "native/services/dialog/dialog_service.h"
#include "native/services/notification/notification_service.h"
#include "native/services/opener/opener_service.h"
#include "native/services/process/process_service.h"
#include "native/services/shell_open/shell_open_service.h"
#include "native/services/sql/sql_plugin.h"
#include "native/services/updater/updater_service.h"

namespace kovra::native {

NativeFacade::NativeFacade(App& app, std::string windowLabel)
    : app_(app), label_(std::move(windowLabel)) {}

// A refusal leaves here as an exception, so the code after this call runs only for a permitted
// command.
void NativeFacade::require(std::string_view group, std::string_view command) const {
  app_.context().capabilities.require(label_, bridge::commandName(group, command));
}

// Looks the service up by type on each call and turns a missing one into a BridgeError, so the
// methods below need no null check.
template <class S>
S& NativeFacade::service() {
  S* found = app_.service<S>();
  if (!found)
    throw bridge::BridgeError("the service is not registered in this shell");
  return *found;
}

async::Task<std::string> NativeFacade::load(std::string db) {
  require("sql", "load");
  // The first service() finds the registered plugin, the second asks that plugin for its SQL
  // service.
  co_return co_await service<services::SqlPlugin>().service().load(std::move(db));
}

// The arguments come by value because the coroutine may be suspended after the caller's own
// strings are gone; they are then moved on, not copied again.
async::Task<sql::ExecuteResult> NativeFacade::execute(std::string db, std::string query,
                                                      sql::SqlValues values) {
  require("sql", "execute");
  co_return co_await service<services::SqlPlugin>().service().execute(
      std::move(db), std::move(query), std::move(values));
}

// A batch of writes is allowed wherever a single write is.
async::Task<std::vector<sql::ExecuteResult>> NativeFacade::executeAll(
    std::string db, std::vector<sql::SqlStatement> statements) {
  // Checked once for the whole batch, however many statements it holds.
  require("sql", "execute");
  co_return co_await service<services::SqlPlugin>().service().executeAll(std::move(db),
                                                                         std::move(statements));
}

async::Task<sql::SqlRows> NativeFacade::select(std::string db, std::string query,
                                               sql::SqlValues values) {
  require("sql", "select");
  co_return co_await service<services::SqlPlugin>().service().select(
      std::move(db), std::move(query), std::move(values));
}

// An empty db is passed on as it is, and its meaning is left to the SQL service.
async::Task<bool> NativeFacade::close(std::optional<std::string> db) {
  require("sql", "close");
  co_return co_await service<services::SqlPlugin>().service().close(std::move(db));
}

// The result has three states, so a caller must tell an empty one from false.
std::optional<bool> NativeFacade::isPermissionGranted() {
  require("notification", "is_permission_granted");
  return service<services::NotificationService>().isPermissionGranted();
}

std::string NativeFacade::requestPermission() {
  require("notification", "request_permission");
  return service<services::NotificationService>().requestPermission();
}

void NativeFacade::notify(const std::string& title, const std::string& body) {
  require("notification", "notify");
  service<services::NotificationService>().notify(title, body);
}

void NativeFacade::openUrl(const std::string& url) {
  require("opener", "open_url");
  // The label goes along because require has checked only the command, while the opener scopes
  // depend on the window.
  service<services::OpenerService>().openUrl(label_, url);
}

void NativeFacade::shellOpen(const std::string& address) {
  require("shell", "open");
  service<services::ShellOpenService>().open(address);
}

// Needs no registered service, since the identifier comes from the configuration in the app's
// context.
std::string NativeFacade::appIdentifier() {
  require("app", "identifier");
  return app_.context().configuration.identifier;
}

// Registers under this window's label. Keep the returned id: unlisten passes it to the hub
// together with the same label.
services::EventHub::ListenerId NativeFacade::listen(const std::string& event,
                                                    services::EventHub::Listener listener) {
  require("event", "listen");
  return app_.events().listen(label_, event, std::move(listener));
}

void NativeFacade::unlisten(services::EventHub::ListenerId id) {
  require("event", "unlisten");
  app_.events().unlisten(label_, id);
}

std::vector<std::string> NativeFacade::getAllWindows() {
  require("window", "get_all_windows");
  return service<services::WindowService>().allWindows();
}

// The argument names the window to focus, which may be another one; permission is checked for the
// calling window.
void NativeFacade::setFocus(const std::string& label) {
  require("window", "set_focus");
  service<services::WindowService>().setFocus(label);
}

void NativeFacade::setTheme(platform::WindowTheme theme) {
  require("window", "set_theme");
  service<services::WindowService>().setTheme(label_, theme);
}

void NativeFacade::createWebviewWindow(const services::NewWindowRequest& request) {
  require("webview", "create_webview_window");
  service<services::WindowService>().createWebviewWindow(request);
}

void NativeFacade::exit(int status) {
  require("process", "exit");
  service<services::ProcessService>().exit(status);
}

void NativeFacade::restart() {
  require("process", "restart");
  service<services::ProcessService>().restart();
}

async::Task<bool> NativeFacade::message(platform::MessageDialogOptions options) {
  require("dialog", "message");
  co_return co_await service<services::DialogService>().message(std::move(options));
}

async::Task<std::optional<std::vector<std::string>>> NativeFacade::open(
    platform::FileDialogOptions options) {
  require("dialog", "open");
  // Replaces whatever mode the caller set, because open and save share choose and differ only in
  // this field.
  options.mode = platform::FileDialogOptions::Mode::Open;
  co_return co_await service<services::DialogService>().choose(std::move(options));
}

async::Task<std::optional<std::string>> NativeFacade::save(platform::FileDialogOptions options) {
  require("dialog", "save");
  options.mode = platform::FileDialogOptions::Mode::Save;
  auto paths = co_await service<services::DialogService>().choose(std::move(options));
  // No list and an empty list both become an empty result, so front is read only when there is a
  // path.
  if (!paths || paths->empty())
    co_return std::nullopt;
  co_return paths->front();
}

// Not a coroutine, unlike the SQL methods: a refusal or a missing service throws from the call
// itself, before there is a task to await. The same holds for downloadAndInstall.
async::Task<std::optional<services::UpdateHandle>> NativeFacade::checkForUpdate() {
  require("updater", "check");
  return service<services::UpdaterService>().check();
}

// Since onEvent may be called after this method returns, whatever it captures must live until the
// task has ended.
async::Task<void> NativeFacade::downloadAndInstall(
    std::uint32_t rid, std::function<void(const updater::DownloadEvent&)> onEvent) {
  require("updater", "download_and_install");
  return service<services::UpdaterService>().downloadAndInstall(rid, std::move(onEvent));
}

}  // namespace kovra::native
