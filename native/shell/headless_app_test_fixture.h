#pragma once

// Test fixture: the whole shell (every service, the real context) on the
// headless window shell, with time on a virtual clock and files in a
// temporary directory. The main window exists once the fixture is built.

#include <memory>
#include <string>

#include "base/async/virtual_clock.h"
#include "native/application_shell.h"
#include "native/bridge/json.h"
#include "native/platform/headless_window_shell.h"
#include "native/services/deep_link/deep_link_service.h"
#include "tests/support/temp_directory.h"

namespace kovra::native::testing {

class HeadlessApp {
 public:
  HeadlessApp() {
    ShellBuilder builder = applicationShell(
        ApplicationPaths{.configDirectory = configDirectory(), .deepLinkSocket = socketPath()},
        std::nullopt);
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
