// The composition root: it wires the shell, its services and the interface
// cores of ui/ into one program, so it is the one file of native/ that includes
// code from the floors above.

#include "native/run.h"

#include <glib.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/async/timer.h"
#include "base/log/log.h"
#include "native/application_shell.h"
#include "native/command_line.h"
#include "native/identity.h"
#include "native/instance_lock.h"
#include "native/platform/gtk_window_shell.h"
#include "native/services/deep_link/deep_link_service.h"
#include "native/services/process/process_service.h"
#include "native/shell/context_thread.h"
#include "native/shell/shell_builder.h"
#include "native/startup_phases.h"
#include "ui/app/application_view.h"
#include "ui/view/interface_registry.h"

namespace kovra::native {
namespace {

// How long --screenshot waits for the first render before giving up.
constexpr async::Milliseconds kScreenshotLimit{60'000};

// Options for end-to-end tests, reviews and the start-up benchmark: write a
// PNG of the main window once its page has painted, or report that moment.
void attachFirstPaintOptions(App& app, ui::InterfaceRegistry& interfaces,
                             const std::vector<std::string>& arguments, async::Timer& limit,
                             const StartupPhases& phases) {
  const auto screenshot = screenshotArgument(arguments);
  const bool reportFirstRender = hasFlag(arguments, "--report-first-render");
  if (!screenshot && !reportFirstRender)
    return;
  interfaces.onFirstPaint([&app, screenshot, reportFirstRender, &phases](const std::string& label) {
    if (label != "main")
      return;
    if (reportFirstRender) {
      phases.mark("first-paint");
      std::printf("first-render\n");
      std::fflush(stdout);
      app.exit(0);
      return;
    }
    app.shell().snapshotWindow("main", *screenshot, [&app, file = *screenshot](bool written) {
      if (!written)
        std::fprintf(stderr, "could not write the screenshot %s\n", file.c_str());
      app.exit(written ? 0 : 1);
    });
  });
  limit.startOnce(kScreenshotLimit, [&app] {
    std::fprintf(stderr, "the main window did not render in time\n");
    app.exit(1);
  });
}

constexpr const char* kInstanceLockFile = "instance.lock";
constexpr const char* kAlreadyRunning = "Tervala Kovra is already running for this user.";

// Another process holds this installation but does not listen yet (it is
// starting): the launch waits for it a little, and never opens the database.
int handOverToStartingInstance(const ApplicationPaths& paths, const std::string& address) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    g_usleep(100'000);
    if (services::DeepLinkService::handOver(paths.deepLinkSocket, address))
      return 0;
  }
  std::fprintf(stderr, "%s\n", kAlreadyRunning);
  return 1;
}

}  // namespace

int run() {
  const std::vector<std::string> arguments = processArguments();
  if (hasFlag(arguments, "--version")) {
    std::printf("%s %s\n", std::string(kProductName).c_str(), std::string(version()).c_str());
    return 0;
  }
  const StartupPhases phases(hasFlag(arguments, "--report-first-render"));
  const ApplicationPaths paths = userApplicationPaths();
  const auto address = deepLinkArgument(arguments, kBundleIdentifier);
  // A running instance takes this launch (its address, or just the request
  // to come forward); this process then ends. A launch for a screenshot or a
  // start-up measure wants its own window and fails instead.
  const bool forItsOwnWindow =
      screenshotArgument(arguments) || hasFlag(arguments, "--report-first-render");
  if (!forItsOwnWindow &&
      services::DeepLinkService::handOver(paths.deepLinkSocket, address.value_or("")))
    return 0;
  std::optional<InstanceLock> instance;
  try {
    instance = InstanceLock::acquire(paths.configDirectory / kInstanceLockFile);
  } catch (const std::system_error& failure) {
    std::fprintf(stderr, "error while running the application: %s\n", failure.what());
    return 101;
  }
  if (!instance && forItsOwnWindow) {
    std::fprintf(stderr, "%s\n", kAlreadyRunning);
    return 1;
  }
  if (!instance)
    return handOverToStartingInstance(paths, address.value_or(""));

  ShellBuilder builder = applicationShell(paths, address);

  AppContext context = buildContextOnThread(buildApplicationContext);
  phases.mark("context");

  std::unique_ptr<platform::GtkWindowShell> shell;
  try {
    shell = std::make_unique<platform::GtkWindowShell>(std::string(kBundleIdentifier));
  } catch (const platform::PlatformError& failure) {
    std::fprintf(stderr, "error while running the application: %s\n", failure.what());
    return 101;
  }
  phases.mark("window-shell");

  std::unique_ptr<ui::InterfaceRegistry> interfaces;
  async::Timer firstPaintLimit;
  builder.afterStart([&](App& app) {
    interfaces = std::make_unique<ui::InterfaceRegistry>(app, [&phases](ui::Interface& window) {
      if (window.windowLabel() == "main")
        phases.mark("page-connected");
      return ui::makeApplicationView(window);
    });
    attachFirstPaintOptions(app, *interfaces, arguments, firstPaintLimit, phases);
  });

  std::unique_ptr<App> app;
  try {
    app = builder.start(std::move(context), *shell);
  } catch (const StartupError& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 101;
  }
  phases.mark("services-started");
  const int status = shell->run();
  const auto* process = app->service<services::ProcessService>();
  const bool restart = process && process->restartRequested();
  // The interfaces go before the app they use.
  firstPaintLimit.stop();
  interfaces.reset();
  app.reset();
  shell.reset();
  if (restart) {
    services::restartProcess();
    std::fprintf(stderr, "could not restart Tervala Kovra\n");
    return 1;
  }
  return status;
}

}  // namespace kovra::native
