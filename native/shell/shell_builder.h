#pragma once

// Assembles the shell: the built-in command groups, the services in the
// order they are registered, and the setup hook. Start-up then goes:
// services set up (before any window), main window from the configuration,
// setup hook, services told that the loop runs, event loop.

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "native/shell/app.h"

namespace kovra::native {

// A start-up failure; the message is what the process prints before ending
// with status 101.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ShellBuilder {
 public:
  using SetupHook = std::function<void(App&)>;
  using AfterStart = std::function<void(App&)>;

  // With the shell's built-in groups: app, event, window and webview. The
  // menu, tray, image, resources and path groups have no commands here.
  static ShellBuilder withDefaults();

  ShellBuilder& plugin(std::unique_ptr<services::Service> service);
  // Runs on the loop thread right after the main window is created; throwing fails start-up.
  ShellBuilder& setup(SetupHook hook);
  // Runs after the setup hook (wiring the interface cores, test hooks).
  ShellBuilder& afterStart(AfterStart hook);
  ShellBuilder& localStorage(std::unique_ptr<LocalStorage> storage);

  // Everything up to the event loop. Throws StartupError with the message to print.
  std::unique_ptr<App> start(AppContext context, platform::WindowShell& shell);

 private:
  std::vector<std::unique_ptr<services::Service>> services_;
  SetupHook setup_;
  AfterStart afterStart_;
  std::unique_ptr<LocalStorage> localStorage_;
};

}  // namespace kovra::native
