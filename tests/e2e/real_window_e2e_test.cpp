// The shell in this process on GTK, with real pages in real windows under a
// private X display: the page client, the bridge and the tray together.

#include <cairo.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "base/glib/glib_ptr.h"
#include "native/tray.h"
#include "tests/e2e/probe_script.h"
#include "tests/support/real_window_app.h"
#include "ui/view/route_view.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;

using async::testing::runFor;
using async::testing::runUntil;

// A loopback port that counts the connections made to it and answers none.
class CountingPort {
 public:
  CountingPort() : service_(glib::GObjectPtr<GSocketService>::adopt(g_socket_service_new())) {
    port_ =
        g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_.get()), nullptr, nullptr);
    g_signal_connect(service_.get(), "incoming",
                     G_CALLBACK(+[](GSocketService*, GSocketConnection*, GObject*, gpointer data) {
                       ++*static_cast<int*>(data);
                       return FALSE;
                     }),
                     &connections_);
    g_socket_service_start(service_.get());
  }
  ~CountingPort() { g_socket_service_stop(service_.get()); }
  CountingPort(const CountingPort&) = delete;
  CountingPort& operator=(const CountingPort&) = delete;

  std::string address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int connections() const { return connections_; }

 private:
  glib::GObjectPtr<GSocketService> service_;
  guint16 port_ = 0;
  int connections_ = 0;
};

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
    if (!runUntil([&] { return written.has_value(); }, 20s) || !*written)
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
  ASSERT_TRUE(runUntil([&] { return mainInterface()->route() == "/clients"; }, 20s));
  ASSERT_TRUE(runUntil(
      [&] {
        return mainInterface()->lastTree()->findById("route-path")->textContent() == "/clients";
      },
      5s));

  // As on the sign-in screen: no hook. The tray's script then fails inside
  // the page, and nothing visible changes.
  mainInterface()->setNavigationHook(false);
  runFor(500ms);
  const std::string before = snapshot("before.png");
  ASSERT_FALSE(before.empty());
  native::handleTrayMenuEvent(window_.app(), "new_routine");
  runFor(1500ms);
  EXPECT_EQ(mainInterface()->route(), "/clients");
  EXPECT_TRUE(window_.shell().hasWindow("main"));
  EXPECT_EQ(snapshot("after.png"), before);
}

TEST_F(RealWindow, ClicksReachTheInterfaceAndHistoryFollowsTheRoute) {
  ASSERT_TRUE(window_.waitForFirstPaint()) << "the main window never rendered";
  // The user clicks "New Routine": the page forwards the click, the
  // interface navigates, and the page pushes a history entry.
  window_.evaluate(testing::probeCall("click.js", "link-new-routine"));
  ASSERT_TRUE(runUntil([&] { return mainInterface()->route() == "/routines/new"; }, 20s));
  // Going back in the page brings the route back through the history.
  window_.evaluate(testing::probeCall("go_back.js"));
  EXPECT_TRUE(runUntil([&] { return mainInterface()->route() == "/"; }, 20s));
}

TEST_F(RealWindow, ThePageCopiesTextForTheInterfaceAndSaysWhetherItCould) {
  ASSERT_TRUE(window_.waitForFirstPaint());
  async::Promise<bool> copied = async::share(mainInterface()->copyToClipboard("Squat 5x5"));
  ASSERT_TRUE(runUntil([&] { return copied.settled(); }, 20s));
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
  ASSERT_TRUE(runUntil([&] { return window_.interface("routine-new") != nullptr; }, 30s));
  EXPECT_EQ(window_.interface("routine-new")->route(), "/routines/new");
  EXPECT_EQ(native.getAllWindows(), (std::vector<std::string>{"main", "routine-new"}));
}

TEST_F(RealWindow, ThePageAndItsFramesStayOnTheApplicationOrigin) {
  ASSERT_TRUE(window_.waitForFirstPaint());
  CountingPort foreign;
  // A frame and then the page itself try to go to another origin, and to
  // another host of the application's own scheme.
  window_.evaluate(
      testing::probeCall("leave_origin.js", foreign.address("/frame"), foreign.address("/page")));
  runFor(2500ms);
  EXPECT_EQ(foreign.connections(), 0);
  // Still the application's page with its client: a click still reaches the interface.
  window_.evaluate(testing::probeCall("click.js", "link-new-routine"));
  EXPECT_TRUE(runUntil([&] { return mainInterface()->route() == "/routines/new"; }, 20s));
}

// A frame of another origin inside the application's page finds the message
// handler, but without the key of the application's frames every message it
// sends is refused; the page itself is refused what only the core may do. The
// page reports what happened through its own channel, as a route.
TEST_F(RealWindow, AForeignFramesMessagesAreRefusedByTheFramesOrigin) {
  ASSERT_TRUE(window_.waitForFirstPaint());
  window_.evaluate(
      testing::probeCall("report_refusals.js", testing::probeText("foreign_frame.js")));
  std::set<std::string> routes;
  ASSERT_TRUE(runUntil(
      [&] {
        routes.insert(mainInterface()->route());
        return mainInterface()->route().starts_with("/report/");
      },
      20s))
      << "the page never reported";
  // The page's own sql|load refused (P); the frame's three messages refused
  // by the bridge (R); the page's channel out of the frame's reach (B).
  EXPECT_EQ(mainInterface()->route(), "/report/PRRRB");
  EXPECT_FALSE(routes.contains("/clients"));
  EXPECT_FALSE(std::filesystem::exists(window_.home() / "config" / "vantelo.db"));
}

}  // namespace
}  // namespace kovra
