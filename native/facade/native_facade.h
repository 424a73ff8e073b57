#pragma once

// The native commands as the interface core calls them in-process: typed,
// with the calling window's label, through the same capability check as the
// page bridge. A refused command throws config::CapabilityError and changes
// nothing; a failing one throws bridge::BridgeError (sql::SqlError for SQL).
// Rows cross as C++ values. Loop thread only; the app must outlive the facade.

#include <optional>
#include <string>
#include <vector>

#include "native/services/event/event_hub.h"
#include "native/services/sql/sql_api.h"
#include "native/services/updater/updater_service.h"
#include "native/services/window/window_service.h"
#include "native/shell/app.h"

namespace kovra::native {

class NativeFacade final : public sql::SqlApi {
 public:
  NativeFacade(App& app, std::string windowLabel);

  const std::string& windowLabel() const { return label_; }

  // "plugin:sql|..." (the data layer takes the facade as its SqlApi).
  async::Task<std::string> load(std::string db) override;
  async::Task<std::vector<sql::ExecuteResult>> executeAll(
      std::string db, std::vector<sql::SqlStatement> statements) override;
  async::Task<sql::ExecuteResult> execute(std::string db, std::string query,
                                          sql::SqlValues values) override;
  async::Task<sql::SqlRows> select(std::string db, std::string query,
                                   sql::SqlValues values) override;
  async::Task<bool> close(std::optional<std::string> db) override;

  // "plugin:notification|..."
  std::optional<bool> isPermissionGranted();
  std::string requestPermission();
  void notify(const std::string& title, const std::string& body);

  // "plugin:opener|open_url" within the window's opener scopes.
  void openUrl(const std::string& url);
  // "plugin:shell|open"; openExternalLink uses it for the settings screen's legal links and
  // the nutrition app's download page.
  void shellOpen(const std::string& address);
  // "plugin:app|identifier"
  std::string appIdentifier();

  // "plugin:event|listen" / "unlisten"
  services::EventHub::ListenerId listen(const std::string& event,
                                        services::EventHub::Listener listener);
  void unlisten(services::EventHub::ListenerId id);

  // "plugin:window|get_all_windows", "set_focus", "set_theme" (this window)
  std::vector<std::string> getAllWindows();
  void setFocus(const std::string& label);
  void setTheme(platform::WindowTheme theme);
  // "plugin:webview|create_webview_window"
  void createWebviewWindow(const services::NewWindowRequest& request);

  // "plugin:process|exit" / "restart"
  void exit(int status);
  void restart();

  // "plugin:dialog|message" / "open" / "save"
  async::Task<bool> message(platform::MessageDialogOptions options);
  async::Task<std::optional<std::vector<std::string>>> open(platform::FileDialogOptions options);
  async::Task<std::optional<std::string>> save(platform::FileDialogOptions options);

  // "plugin:updater|check": the offered update, or none (also when no feed is configured).
  async::Task<std::optional<services::UpdateHandle>> checkForUpdate();
  // "plugin:updater|download_and_install" of a checked update; `onEvent` hears
  // Started, each Progress and Finished. Resolves once the new build is installed.
  async::Task<void> downloadAndInstall(std::uint32_t rid,
                                       std::function<void(const updater::DownloadEvent&)> onEvent);

 private:
  void require(std::string_view group, std::string_view command) const;
  template <class S>
  S& service();

  App& app_;
  std::string label_;
};

}  // namespace kovra::native
