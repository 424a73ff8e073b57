#pragma once

// Test fixture: the whole shell (every service, the real context) on the
// headless window shell, with time on a virtual clock and files in a
// temporary directory. The main window exists once the fixture is built.

#include <memory>
#include <string>

#include "native/bridge/json.h"
#include "native/migration_list.h"
#include "native/platform/headless_window_shell.h"
#include "native/services/deep_link/deep_link_service.h"
#include "native/services/dialog/dialog_service.h"
#include "native/services/notification/notification_service.h"
#include "native/services/opener/opener_service.h"
#include "native/services/process/process_service.h"
#include "native/services/shell_open/shell_open_service.h"
#include "native/services/sql/sql_plugin.h"
#include "native/services/updater/updater_service.h"
#include "native/shell/shell_builder.h"
#include "native/tray.h"
#include "src/lib/async/virtual_clock.h"
#include "tests/support/temp_directory.h"

namespace kovra::native::testing {

class HeadlessApp {
 public:
  HeadlessApp() {
    ShellBuilder builder = ShellBuilder::withDefaults();
    builder.plugin(std::make_unique<services::DeepLinkService>(socketPath(), std::nullopt));
    builder.plugin(std::make_unique<services::OpenerService>(true));
    builder.plugin(std::make_unique<services::NotificationService>());
    builder.plugin(std::make_unique<services::ShellOpenService>());
    builder.plugin(std::make_unique<services::DialogService>());
    builder.plugin(std::make_unique<services::UpdaterService>());
    builder.plugin(std::make_unique<services::ProcessService>());
    auto sql = std::make_unique<services::SqlPlugin>(configDirectory());
    sql->addMigrations("sqlite:vantelo.db", migrationList());
    builder.plugin(std::move(sql));
    builder.setup([](App& app) { create_tray(app); });
    builder.localStorage(
        std::make_unique<LocalStorage>(directory_.path() / "local-storage" / "kovra_app.json"));
    app = builder.start(buildApplicationContext(), shell);
  }

  // A window the user or the interface opened at `path`.
  void openWindow(const std::string& label, const std::string& path = "/") {
    platform::WindowOptions options;
    options.label = label;
    options.path = path;
    shell.createWindow(options);
  }

  std::filesystem::path configDirectory() const { return directory_.path() / "config"; }
  std::filesystem::path socketPath() const { return directory_.path() / "run" / "deep-link.sock"; }

  // Sends a bridge message from a page of `label` and waits for the answer.
  platform::HeadlessWindowShell::ReplyRecord send(const std::string& label, const std::string& body,
                                                  bool fromAppOrigin = true) {
    auto record = shell.sendFromPage(label, body, fromAppOrigin);
    for (int turn = 0; turn < 400 && !record->settled; ++turn)
      clock.runOnce(true);
    return *record;
  }
  platform::HeadlessWindowShell::ReplyRecord call(
      const std::string& label, const std::string& command,
      const bridge::Json& args = bridge::Json::object()) {
    return send(label, bridge::Json{{"cmd", command}, {"args", args}}.dump());
  }

  kovra::testing::TempDirectory directory_;
  async::VirtualClock clock;
  async::ScopedScheduler useClock{clock};
  platform::HeadlessWindowShell shell;
  std::unique_ptr<App> app;
};

}  // namespace kovra::native::testing
