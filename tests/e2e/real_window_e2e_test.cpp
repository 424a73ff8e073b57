// The shell in this process on GTK, with real pages in real windows under a
// private X display: the page client, the bridge and the tray together.

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "native/tray.h"
#include "src/lib/async/detached.h"
#include "tests/support/real_window_app.h"
#include "ui/route_view.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;

void runLoopFor(std::chrono::milliseconds duration) {
  testing::runLoopUntil([] { return false; }, duration);
}

class RealWindow : public ::testing::Test {
 protected:
  RealWindow()
      : window_([](ui::Interface& window) { return std::make_unique<ui::RouteView>(window); }) {}

  ui::Interface* mainInterface() { return window_.mainInterface(); }

  // The main window's pixels, compared as raw bytes.
  std::string snapshot(const std::string& name) {
    const auto file = window_.home() / name;
    std::optional<bool> written;
    window_.shell().snapshotWindow("main", file.string(), [&](bool ok) { written = ok; });
    if (!testing::runLoopUntil([&] { return written.has_value(); }, 20s) || !*written)
      return {};
    cairo_surface_t* image = cairo_image_surface_create_from_png(file.c_str());
    const auto size = static_cast<std::size_t>(cairo_image_surface_get_stride(image) *
                                               cairo_image_surface_get_height(image));
    std::string bytes(reinterpret_cast<const char*>(cairo_image_surface_get_data(image)), size);
    cairo_surface_destroy(image);
    return bytes;
  }

  testing::RealWindowApp window_;
};

TEST_F(RealWindow, TrayClientsMovesTheMainWindowThroughTheHookAndDoesNothingWithoutIt) {
  ASSERT_TRUE(window_.waitForFirstPaint()) << "the main window never rendered";
  ASSERT_EQ(mainInterface()->route(), "/");

  native::handleTrayMenuEvent(window_.app(), "clients");
  ASSERT_TRUE(testing::runLoopUntil([&] { return mainInterface()->route() == "/clients"; }, 20s));
  ASSERT_TRUE(testing::runLoopUntil(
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
  native::handleTrayMenuEvent(window_.app(), "new_routine");
  runLoopFor(1500ms);
  EXPECT_EQ(mainInterface()->route(), "/clients");
  EXPECT_TRUE(window_.shell().hasWindow("main"));
  EXPECT_EQ(snapshot("after.png"), before);
}

TEST_F(RealWindow, ClicksReachTheInterfaceAndHistoryFollowsTheRoute) {
  ASSERT_TRUE(window_.waitForFirstPaint()) << "the main window never rendered";
  // The user clicks "New Routine": the page forwards the click, the
  // interface navigates, and the page pushes a history entry.
  window_.shell().evaluateScript("main", "document.getElementById('link-new-routine').click()");
  ASSERT_TRUE(
      testing::runLoopUntil([&] { return mainInterface()->route() == "/routines/new"; }, 20s));
  // Going back in the page brings the route back through the history.
  window_.shell().evaluateScript("main", "history.back()");
  EXPECT_TRUE(testing::runLoopUntil([&] { return mainInterface()->route() == "/"; }, 20s));
}

TEST_F(RealWindow, ThePageCopiesTextForTheInterfaceAndSaysWhetherItCould) {
  ASSERT_TRUE(window_.waitForFirstPaint());
  async::Promise<bool> copied = async::share(mainInterface()->copyToClipboard("Squat 5x5"));
  ASSERT_TRUE(testing::runLoopUntil([&] { return copied.settled(); }, 20s));
  EXPECT_TRUE(copied.result());
}

TEST_F(RealWindow, AWindowOpenedAtARouteLoadsTheEntryPageAndShowsThatRoute) {
  ASSERT_TRUE(window_.waitForFirstPaint());
  native::NativeFacade& native = mainInterface()->native();
  native.createWebviewWindow({.label = "routine-new",
                              .url = "/routines/new",
                              .title = "New Routine",
                              .width = 1000,
                              .height = 700,
                              .resizable = true,
                              .center = true});
  ASSERT_TRUE(
      testing::runLoopUntil([&] { return window_.interface("routine-new") != nullptr; }, 30s));
  EXPECT_EQ(window_.interface("routine-new")->route(), "/routines/new");
  EXPECT_EQ(native.getAllWindows(), (std::vector<std::string>{"main", "routine-new"}));
}

}  // namespace
}  // namespace kovra
