/*
 * Runs start-up against a headless window shell and checks its steps in order: services are set
 * up, the main window is created from the configuration, then the setup hook runs. A test takes a
 * ShellBuilder from application(), may add a plugin or a hook, and calls start with the fixture's
 * shell. That shell belongs to the fixture and outlives the App, so windows and scripts can be
 * inspected even after start has thrown. Failures are expected as StartupError, whose text tells
 * which step failed.
 */
#include "native/shell/shell_builder.h"

#include <gtest/gtest.h>

#include "base/async/virtual_clock.h"
#include "native/application_shell.h"
#include "native/assets/injected_scripts.h"
#include "native/platform/headless_window_shell.h"
#include "tests/support/temp_directory.h"

namespace kovra::native {
namespace {

// The thrown text comes back at the end of the StartupError message, so the test that uses this
// service depends on its exact words.
class FailingService final : public services::Service {
 public:
  std::string_view name() const override { return "failing"; }
  void initialize(services::ServiceContext&) override {
    throw std::runtime_error("no notification daemon");
  }
  void registerCommands(bridge::CommandTable&) override {}
};

class ShellBuilderTest : public ::testing::Test {
 protected:
  // Both paths lie inside the test's own temporary directory, so tests do not share a
  // configuration or a socket with each other or with an installed application.
  ShellBuilder application() {
    return applicationShell({.configDirectory = directory_.path() / "config",
                             .deepLinkSocket = directory_.path() / "deep-link.sock"},
                            std::nullopt);
  }
  kovra::testing::TempDirectory directory_;
  async::VirtualClock clock_;
  // Declared after clock_ because it refers to it: members are built in this order and destroyed
  // in reverse, so the clock is there for as long as it is in use.
  async::ScopedScheduler useClock_{clock_};
  platform::HeadlessWindowShell shell_;
};

TEST_F(ShellBuilderTest, RegistersTheServicesInTheirFixedOrder) {
  auto app = application().start(buildApplicationContext(), shell_);
  EXPECT_EQ(app->serviceNames(), (std::vector<std::string>{"app", "event", "window", "deep-link",
                                                           "opener", "notification", "shell",
                                                           "dialog", "updater", "process", "sql"}));
}

TEST_F(ShellBuilderTest, CreatesTheMainWindowFromTheConfigurationThenRunsTheSetupHook) {
  std::vector<std::string> windowsAtSetup;
  ShellBuilder builder = application();
  // The hook runs inside start, while the captured vector is still in scope. Finding "main" in it
  // proves that the window existed before the hook was called.
  builder.setup([&](App& app) { windowsAtSetup = app.shell().windowLabels(); });
  auto app = builder.start(buildApplicationContext(), shell_);
  EXPECT_EQ(windowsAtSetup, std::vector<std::string>{"main"});
  const auto& main = shell_.window("main")->options;
  EXPECT_EQ(main.title, "Tervala Kovra");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.minWidth, 960);
  EXPECT_EQ(main.minHeight, 640);
  EXPECT_FALSE(main.center);
  // Every page gets the opener's, the notification service's and the shell-open service's scripts.
  const auto script = [](assets::InjectedScript which) {
    return std::string(assets::injectedScript(which));
  };
  EXPECT_EQ(shell_.injectedScripts(),
            (std::vector<std::string>{script(assets::InjectedScript::OpenerLinkClick),
                                      script(assets::InjectedScript::NotificationConstructor),
                                      script(assets::InjectedScript::ShellLinkClick)}));
  // And the bridge's channel, which the shell gives its key.
  EXPECT_NE(shell_.bridgeChannelScript().find(platform::kFrameKeyPlaceholder), std::string::npos);
}

TEST_F(ShellBuilderTest, AServiceThatFailsToStartStopsStartUpBeforeAnyWindow) {
  ShellBuilder builder = application();
  builder.plugin(std::make_unique<FailingService>());
  try {
    builder.start(buildApplicationContext(), shell_);
    FAIL() << "start-up succeeded";
  } catch (const StartupError& failure) {
    EXPECT_STREQ(failure.what(), "error while running the application: no notification daemon");
  }
  // The list is empty because services start before the main window is created, so a failing
  // service leaves no window behind.
  EXPECT_TRUE(shell_.windowLabels().empty());
}

TEST_F(ShellBuilderTest, AFailingSetupHookStopsStartUp) {
  ShellBuilder builder = application();
  // An error from the hook gets the prefix "Failed to setup app: ", unlike a service's error,
  // which gets "error while running the application: ".
  builder.setup([](App&) { throw platform::PlatformError("no status area"); });
  try {
    builder.start(buildApplicationContext(), shell_);
    FAIL() << "start-up succeeded";
  } catch (const StartupError& failure) {
    EXPECT_STREQ(failure.what(), "Failed to setup app: no status area");
  }
}

}  // namespace
}  // namespace kovra::native
