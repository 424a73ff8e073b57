#pragma once

// The shell in this process on GTK under a private X display, with the given
// view in every window: real pages, the real page client and bridge. For
// end-to-end tests and benchmarks of views. Link kovra_native_run.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/async/testing/run_until.h"
#include "native/application_shell.h"
#include "native/platform/gtk_window_shell.h"
#include "tests/support/temp_directory.h"
#include "tests/support/xvfb_display.h"
#include "ui/view/interface_registry.h"

namespace kovra::testing {

class RealWindowApp {
 public:
  explicit RealWindowApp(ui::Interface::ViewFactory makeView) {
    allowUnsandboxedWebProcessForRoot();
    // WebKit's caches and data stay in this run's own home.
    setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
    std::filesystem::create_directories(home_.path() / "run");
    shell_ =
        std::make_unique<native::platform::GtkWindowShell>("com.brindlework.tervala.kovra.test");
    native::ShellBuilder builder =
        native::applicationShell({.configDirectory = home_.path() / "config",
                                  .deepLinkSocket = home_.path() / "run" / "deep-link.sock"},
                                 std::nullopt);
    builder.afterStart([this, makeView = std::move(makeView)](native::App& app) {
      interfaces_ = std::make_unique<ui::InterfaceRegistry>(app, makeView);
      interfaces_->onFirstPaint([this](const std::string& label) {
        if (label == "main")
          painted_ = true;
      });
    });
    app_ = builder.start(native::buildApplicationContext(), *shell_);
  }
  ~RealWindowApp() {
    interfaces_.reset();
    app_.reset();
    shell_.reset();
  }
  RealWindowApp(const RealWindowApp&) = delete;
  RealWindowApp& operator=(const RealWindowApp&) = delete;

  // Waits until the main window has painted its first render.
  bool waitForFirstPaint(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return async::testing::runUntil([this] { return painted_; }, limit);
  }
  ui::Interface* mainInterface() { return interfaces_->find("main"); }
  ui::Interface* interface(const std::string& label) { return interfaces_->find(label); }
  // Runs `script` in the main window's page.
  void evaluate(const std::string& script) { shell_->evaluateScript("main", script); }
  native::platform::GtkWindowShell& shell() { return *shell_; }
  native::App& app() { return *app_; }
  // This run's own home: configuration, caches and any files a test writes.
  const std::filesystem::path& home() const { return home_.path(); }

 private:
  XvfbDisplay display_;
  TempDirectory home_;
  std::unique_ptr<native::platform::GtkWindowShell> shell_;
  std::unique_ptr<ui::InterfaceRegistry> interfaces_;
  std::unique_ptr<native::App> app_;
  bool painted_ = false;
};

}  // namespace kovra::testing
