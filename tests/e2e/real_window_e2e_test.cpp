// The shell in this process on GTK, with real pages in real windows under a
// private X display: the page client, the bridge and the tray together.

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "native/application_shell.h"
#include "native/platform/gtk_window_shell.h"
#include "native/tray.h"
#include "src/lib/async/detached.h"
#include "tests/support/temp_directory.h"
#include "tests/support/xvfb_display.h"
#include "ui/interface_registry.h"
#include "ui/route_view.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;

// Runs the loop until `done` holds or `limit` passes; returns `done()`.
bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(2000);
  }
  return done();
}

void runLoopFor(std::chrono::milliseconds duration) {
  runLoopUntil([] { return false; }, duration);
}

class RealWindow : public ::testing::Test {
 protected:
  RealWindow() {
    testing::allowUnsandboxedWebProcessForRoot();
    // WebKit's caches and data stay in this test's own home.
    setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
    std::filesystem::create_directories(home_.path() / "run");
    shell_ =
        std::make_unique<native::platform::GtkWindowShell>("com.brindlework.tervala.kovra.test");
    native::ShellBuilder builder =
        native::applicationShell({.configDirectory = home_.path() / "config",
                                  .deepLinkSocket = home_.path() / "run" / "deep-link.sock"},
                                 std::nullopt);
    builder.afterStart([this](native::App& app) {
      interfaces_ = std::make_unique<ui::InterfaceRegistry>(
          app, [](ui::Interface& window) { return std::make_unique<ui::RouteView>(window); });
      interfaces_->onFirstPaint([this](const std::string& label) { painted_ = label == "main"; });
    });
    app_ = builder.start(native::buildApplicationContext(), *shell_);
  }
  ~RealWindow() override {
    interfaces_.reset();
    app_.reset();
    shell_.reset();
  }

  ui::Interface* mainInterface() { return interfaces_->find("main"); }

  // The main window's pixels, compared as raw bytes.
  std::string snapshot(const std::string& name) {
    const auto file = home_.path() / name;
    std::optional<bool> written;
    shell_->snapshotWindow("main", file.string(), [&](bool ok) { written = ok; });
    if (!runLoopUntil([&] { return written.has_value(); }, 20s) || !*written)
      return {};
    cairo_surface_t* image = cairo_image_surface_create_from_png(file.c_str());
    const auto size = static_cast<std::size_t>(cairo_image_surface_get_stride(image) *
                                               cairo_image_surface_get_height(image));
    std::string bytes(reinterpret_cast<const char*>(cairo_image_surface_get_data(image)), size);
    cairo_surface_destroy(image);
    return bytes;
  }

  testing::XvfbDisplay display_;
  testing::TempDirectory home_;
  std::unique_ptr<native::platform::GtkWindowShell> shell_;
  std::unique_ptr<ui::InterfaceRegistry> interfaces_;
  std::unique_ptr<native::App> app_;
  bool painted_ = false;
};

TEST_F(RealWindow, TrayClientsMovesTheMainWindowThroughTheHookAndDoesNothingWithoutIt) {
  ASSERT_TRUE(runLoopUntil([&] { return painted_; }, 60s)) << "the main window never rendered";
  ASSERT_EQ(mainInterface()->route(), "/");

  native::handleTrayMenuEvent(*app_, "clients");
  ASSERT_TRUE(runLoopUntil([&] { return mainInterface()->route() == "/clients"; }, 20s));
  ASSERT_TRUE(runLoopUntil(
      [&] {
        return mainInterface()->lastTree()->findById("route-path")->textContent() == "/clients";
      },
      5s));

  // As on the sign-in screen: no hook. The tray's script then fails inside
  // the page, and nothing visible changes.
  mainInterface()->setNavigationHook(false);
  runLoopFor(500ms);
  const std::string before = snapshot("before.png");
  ASSERT_FALSE(before.empty());
  native::handleTrayMenuEvent(*app_, "new_routine");
  runLoopFor(1500ms);
  EXPECT_EQ(mainInterface()->route(), "/clients");
  EXPECT_TRUE(shell_->hasWindow("main"));
  EXPECT_EQ(snapshot("after.png"), before);
}

TEST_F(RealWindow, ClicksReachTheInterfaceAndHistoryFollowsTheRoute) {
  ASSERT_TRUE(runLoopUntil([&] { return painted_; }, 60s)) << "the main window never rendered";
  // The user clicks "New Routine": the page forwards the click, the
  // interface navigates, and the page pushes a history entry.
  shell_->evaluateScript("main", "document.getElementById('link-new-routine').click()");
  ASSERT_TRUE(runLoopUntil([&] { return mainInterface()->route() == "/routines/new"; }, 20s));
  // Going back in the page brings the route back through the history.
  shell_->evaluateScript("main", "history.back()");
  EXPECT_TRUE(runLoopUntil([&] { return mainInterface()->route() == "/"; }, 20s));
}

TEST_F(RealWindow, ThePageCopiesTextForTheInterfaceAndSaysWhetherItCould) {
  ASSERT_TRUE(runLoopUntil([&] { return painted_; }, 60s));
  async::Promise<bool> copied = async::share(mainInterface()->copyToClipboard("Squat 5x5"));
  ASSERT_TRUE(runLoopUntil([&] { return copied.settled(); }, 20s));
  EXPECT_TRUE(copied.result());
}

TEST_F(RealWindow, AWindowOpenedAtARouteLoadsTheEntryPageAndShowsThatRoute) {
  ASSERT_TRUE(runLoopUntil([&] { return painted_; }, 60s));
  native::NativeFacade& native = mainInterface()->native();
  native.createWebviewWindow({.label = "routine-new",
                              .url = "/routines/new",
                              .title = "New Routine",
                              .width = 1000,
                              .height = 700,
                              .resizable = true,
                              .center = true});
  ASSERT_TRUE(runLoopUntil([&] { return interfaces_->find("routine-new") != nullptr; }, 30s));
  EXPECT_EQ(interfaces_->find("routine-new")->route(), "/routines/new");
  EXPECT_EQ(native.getAllWindows(), (std::vector<std::string>{"main", "routine-new"}));
}

}  // namespace
}  // namespace kovra
