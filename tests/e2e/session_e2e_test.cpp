// The application's own root view in a real window against the local
// backend: the demo trainer signs in with e-mail and password, the mirror
// fills, the layout names the trainer, and signing out empties the mirror; a
// new trainer signs in with a provider through the local consent page, the
// callback coming back through the deep-link socket. Each step leaves a
// screenshot under screens/ in the working directory.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/async/testing/run_until.h"
#include "local-backend/tests/test_backend.h"
#include "native/services/deep_link/deep_link_service.h"
#include "native/tray.h"
#include "tests/e2e/app_in_a_real_window.h"
#include "tests/e2e/probe_script.h"
#include "tests/support/consent_browser.h"
#include "ui/testing/screen.h"
#include "ui/windows/window_functions.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
namespace lb = localbackend::testing;

class SessionInARealWindow : public testing::AppInARealWindow {
 protected:
  // A routine edit the server keeps answering with 503: unsent at sign-out.
  void leaveARoutineEditUnsent() {
    ASSERT_EQ(lb::BackendClient()
                  .control("POST", "/_kovra/faults/fail",
                           {{"path", "/rest/v1/routines"},
                            {"method", "POST"},
                            {"count", 1000},
                            {"status", 503}})
                  .status,
              200);
    edit("UPDATE routines SET pending_sync = 1 WHERE id = (SELECT id FROM routines LIMIT 1)");
  }
};

TEST_F(SessionInARealWindow, TheDemoTrainerSignsInSeesTheMirrorFillAndSignsOutToAnEmptyMirror) {
  ASSERT_TRUE(app_.waitForFirstPaint()) << "the main window never rendered";
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s)) << window().route();

  view_->preferences().setTheme(ui::Theme::Dark);
  runFor(300ms);
  screenshot("sign-in-dark");
  view_->preferences().setTheme(ui::Theme::Light);
  runFor(300ms);
  screenshot("sign-in-light");

  fill("login-email", std::string("  ") + lb::kTrainerEmail + " ");
  fill("login-password", lb::TestInstance::get().demoPassword);
  click("login-submit");
  ASSERT_TRUE(runUntil([&] { return shows("trainer-name"); }, 60s))
      << "still on " << window().route();
  EXPECT_EQ(window().route(), "/");
  EXPECT_TRUE(window().navigationHookInstalled());
  ui::testing::Screen screen(window());
  EXPECT_FALSE(screen.getByTestId("trainer-name").textContent().empty());

  // The first pull brings the trainer's routines and clients into the mirror.
  ASSERT_TRUE(runUntil(
      [&] {
        return mirrorRows("routines").value_or(0) > 0 &&
               !view_->services().sync().engine().getState().isSyncing;
      },
      90s));
  EXPECT_GT(mirrorRows("professional_clients").value_or(0), 0);
  screenshot("signed-in");

  click("logout");
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 60s)) << window().route();
  EXPECT_TRUE(runUntil([&] { return mirrorRows("routines") == std::optional(0LL); }, 20s));
  EXPECT_EQ(mirrorRows("professional_clients"), std::optional(0LL));
  EXPECT_FALSE(window().navigationHookInstalled());
}

TEST_F(SessionInARealWindow, ANewTrainerSignsInWithAProviderAndStaysSignedInAfterTheScreenIsLeft) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  click("login-google");
  ASSERT_TRUE(runUntil([&] { return !opened_.empty(); }, 20s));

  // The browser: the authorise address leads to the consent page, whose
  // answer sends the browser to the application's callback address.
  const std::string email = lb::uniqueEmail("oauth-window");
  const std::string callback = testing::allowOnConsentPage(opened_[0], email, "Wren Window");
  ASSERT_FALSE(callback.empty());
  // The desktop hands the address to the running application over its socket.
  ASSERT_TRUE(
      native::services::DeepLinkService::handOver(app_.home() / "run" / "deep-link.sock", callback))
      << callback;

  // Signed in, the frame leaves the sign-in screen; that must not undo the sign-in.
  ASSERT_TRUE(runUntil([&] { return view_->auth().isAuthenticated(); }, 60s));
  ASSERT_TRUE(runUntil(
      [&] {
        const auto& profile = view_->auth().profile();
        return (profile && profile->role == "trainer") || !view_->auth().isAuthenticated();
      },
      60s));
  runFor(2s);
  EXPECT_TRUE(view_->auth().isAuthenticated());
  EXPECT_EQ(window().route(), "/");
  ASSERT_TRUE(view_->services().backend().auth().currentSession());
  EXPECT_EQ(view_->services().backend().auth().currentSession()->user.email, email);
  EXPECT_TRUE(shows("trainer-name"));
  ui::testing::Screen screen(window());
  EXPECT_EQ(screen.queryByRole("alert"), nullptr);
  screenshot("signed-in-with-a-provider");
}

TEST_F(SessionInARealWindow, AChangeTheServerRefusedIsAskedAboutBeforeLogOutWipesIt) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  signInAsTheDemoTrainer();
  ASSERT_TRUE(runUntil(
      [&] {
        return mirrorRows("routines").value_or(0) > 0 &&
               !view_->services().sync().engine().getState().isSyncing;
      },
      90s));
  leaveARoutineEditUnsent();

  const std::string question = "Some changes haven't reached the server";
  click("logout");
  ASSERT_TRUE(runUntil([&] { return asks(question); }, 60s));
  runFor(500ms);  // the page draws it
  screenshot("sign-out-question");
  click("sign-out-confirm-cancel");
  ASSERT_TRUE(runUntil([&] { return !asks(question); }, 20s));
  runFor(500ms);
  EXPECT_TRUE(view_->auth().isAuthenticated());
  EXPECT_EQ(window().route(), "/");
  EXPECT_GT(mirrorRows("routines").value_or(0), 0);

  click("logout");
  ASSERT_TRUE(runUntil([&] { return asks(question); }, 60s));
  click("sign-out-confirm-confirm");
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 60s));
  EXPECT_TRUE(runUntil([&] { return mirrorRows("routines") == std::optional(0LL); }, 20s));
  EXPECT_FALSE(view_->auth().isAuthenticated());
}

// A client's window open beside the main one: signing out from the main
// window signs out both, and nothing refills the mirror afterwards.
TEST_F(SessionInARealWindow, SigningOutFromTheMainWindowSignsOutTheClientsWindowToo) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  signInAsTheDemoTrainer();
  ASSERT_TRUE(waitForTheStores());
  waitForTheFirstSync();
  const std::string clientId = view_->stores().clients.state().clients.front().client_id;
  window().navigate("/clients/" + clientId);
  ASSERT_TRUE(runUntil([&] { return byId("cd-open-window") != nullptr; }, 30s));
  runFor(300ms);
  click("cd-open-window");
  const std::string label = "client-" + clientId;
  ASSERT_TRUE(runUntil(
      [&] {
        const auto found = views_.find(label);
        return found != views_.end() && found->second->auth().isAuthenticated() &&
               found->second->services().sync().engine().getState().lastSyncAt.has_value();
      },
      90s))
      << "the client's window did not open signed in";
  ui::ApplicationView* clientWindow = views_.at(label);

  // Something left unsent, so that the trainer is asked and chooses to sign out.
  leaveARoutineEditUnsent();
  const std::string question = "Some changes haven't reached the server";
  click("logout");
  ASSERT_TRUE(runUntil([&] { return asks(question); }, 60s));
  // Asked with every engine stopped: the client's window starts no cycle meanwhile.
  EXPECT_FALSE(clientWindow->services().sync().engine().getState().isRunning);
  click("sign-out-confirm-confirm");
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 60s));
  ASSERT_TRUE(runUntil([&] { return app_.interface(label)->route() == "/login"; }, 20s))
      << "the client's window still shows " << app_.interface(label)->route();
  EXPECT_FALSE(clientWindow->auth().isAuthenticated());
  EXPECT_FALSE(view_->services().backend().auth().currentSession());
  EXPECT_FALSE(clientWindow->services().backend().auth().currentSession());

  for (int second = 0; second < 30; ++second) {
    runFor(1s);
    ASSERT_EQ(mirrorRows("routines"), std::optional(0LL)) << "after " << second << " s";
    ASSERT_EQ(mirrorRows("professional_clients"), std::optional(0LL)) << "after " << second << " s";
    ASSERT_FALSE(clientWindow->services().sync().engine().getState().isRunning);
  }
}

TEST_F(SessionInARealWindow, AWrongPasswordKeepsTheTrainerOnTheSignInScreenWithTheReason) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  fill("login-email", lb::kTrainerEmail);
  fill("login-password", "not the password");
  click("login-submit");
  ASSERT_TRUE(runUntil(
      [&] {
        ui::testing::Screen screen(window());
        const ui::Node* alert = screen.queryByRole("alert");
        return alert && alert->textContent() == "Invalid login credentials";
      },
      30s));
  EXPECT_EQ(window().route(), "/login");
  EXPECT_EQ(mirrorRows("routines"), std::optional(0LL));
}

TEST_F(SessionInARealWindow,
       TheFrameTakesTheTrainerToAClientByThePaletteAndARoutineToItsOwnWindow) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  signInAsTheDemoTrainer();
  ASSERT_TRUE(runUntil([&] { return shows("trainer-name"); }, 60s));
  // The palette searches what the stores hold: wait for the first pull to fill them.
  ASSERT_TRUE(waitForTheStores());
  for (const auto& [theme, name] :
       {std::pair{ui::Theme::Dark, "frame-dark"}, std::pair{ui::Theme::Light, "frame-light"}}) {
    view_->preferences().setTheme(theme);
    runFor(300ms);
    screenshot(name);
  }

  std::string clientName;
  std::string clientId;
  for (const auto& relation : view_->stores().clients.state().clients) {
    if (relation.profile && relation.profile->full_name && !relation.profile->full_name->empty()) {
      clientName = *relation.profile->full_name;
      clientId = relation.client_id;
      break;
    }
  }
  ASSERT_FALSE(clientName.empty()) << "the demo data names its clients";

  // The shortcut, as the keyboard sends it to the page.
  app_.evaluate(testing::probeCall("press_key.js", "k", native::bridge::Json{{"ctrlKey", true}}));
  ASSERT_TRUE(runUntil([&] { return asks("Search"); }, 20s));
  fill("search-palette-input", clientName);
  ASSERT_TRUE(runUntil(
      [&] {
        // The dashboard behind the palette names the client too.
        ui::testing::Screen screen(window());
        const ui::Node* palette = screen.queryByRole("dialog", "Search");
        return palette && screen.within(*palette).queryByText(clientName) != nullptr &&
               screen.within(*palette).queryAllByRole("option").size() == 1;
      },
      20s));
  screenshot("palette-open");
  app_.evaluate(testing::probeCall("press_key.js", "Enter"));
  ASSERT_TRUE(runUntil([&] { return window().route() == "/clients/" + clientId; }, 20s))
      << window().route();
  EXPECT_FALSE(asks("Search"));

  const std::string routineId = view_->stores().routines.state().routines.front().id;
  // A routine in a window of its own; asking again focuses that window.
  ui::windows::openRoutineWindow(window().native(), routineId);
  ASSERT_TRUE(runUntil([&] { return app_.interface("routine-" + routineId) != nullptr; }, 30s));
  ui::windows::openRoutineWindow(window().native(), routineId);
  runFor(300ms);
  EXPECT_EQ(window().native().getAllWindows(),
            (std::vector<std::string>{"main", "routine-" + routineId}));

  // The tray's "Clients" moves the main window as the sidebar would.
  native::handleTrayMenuEvent(app_.app(), "clients");
  EXPECT_TRUE(runUntil([&] { return window().route() == "/clients"; }, 20s)) << window().route();
}

}  // namespace
}  // namespace kovra
