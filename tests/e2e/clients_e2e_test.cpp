// The clients screen in a real window against the local backend: the demo
// trainer searches the roster, filters it by status, creates an invite for an
// address without an account and copies its link to the clipboard.
// Screenshots of the roster and of the invite dialog in both themes go under
// screens/ in the working directory.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/async/testing/run_until.h"
#include "local-backend/tests/test_backend.h"
#include "tests/e2e/probe_script.h"
#include "tests/support/real_window_app.h"
#include "ui/app/application_view.h"
#include "ui/session/native_session_platform.h"
#include "ui/session/session_test_support.h"
#include "ui/testing/screen.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
namespace lb = localbackend::testing;

// The tests work on two sides. fill and click run scripts in the page, while seen and the helpers
// built on it read the tree the interface last rendered on the C++ side. A script's effect reaches
// that tree only after the event has been handled and rendered again, so the test polls with
// runUntil after an action instead of checking at once.
class ClientsInARealWindow : public ::testing::Test {
 protected:
  // Runs once before the first fixture is constructed, so the variables are set before app_
  // exists. The final argument 1 replaces values inherited from the shell.
  static void SetUpTestSuite() {
    const auto& instance = lb::TestInstance::get();
    setenv("KOVRA_BACKEND_URL", instance.url.c_str(), 1);
    setenv("KOVRA_BACKEND_ANON_KEY", instance.anonKey.c_str(), 1);
    // Points session bus clients at a socket path that is not there, so they do not reach the
    // desktop's own bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kovra-test-bus", 1);
  }

  ClientsInARealWindow()
      : app_([this](ui::Interface& window) {
          auto view = ui::makeApplicationView(
              window,
              std::make_unique<ui::session::testing::BrowserStandIn>(
                  std::make_unique<ui::session::NativeSessionPlatform>(window.native()), opened_));
          // Takes the raw pointer before ownership leaves with the return. The cast is unchecked
          // and relies on makeApplicationView returning an ApplicationView.
          view_ = static_cast<ui::ApplicationView*>(view.get());
          return view;
        }) {
    std::filesystem::create_directories("screens");
  }

  // Dereferences without a check, so the main interface must exist; seen tests for it before
  // calling this.
  ui::Interface& window() { return *app_.mainInterface(); }

  // Runs `check` on the window's tree as rendered now; false before the first render.
  bool seen(const std::function<bool(ui::testing::Screen&)>& check) {
    if (!app_.mainInterface() || !window().lastTree())
      return false;
    // A new Screen for each call makes a polling caller look at the current tree.
    ui::testing::Screen screen(window());
    return check(screen);
  }
  bool shows(const std::string& testId) {
    return seen([&](auto& screen) { return screen.queryByTestId(testId) != nullptr; });
  }
  // Gives an empty string while the count is not rendered. The value comes out through the
  // capture; the lambda's true only satisfies the signature of seen.
  std::string countLine() {
    std::string line;
    seen([&](auto& screen) {
      if (const auto* count = screen.queryByTestId("clients-count"))
        line = count->textContent();
      return true;
    });
    return line;
  }
  std::size_t tableRows() {
    std::size_t rows = 0;
    seen([&](auto& screen) {
      rows = screen.queryAllByRole("row").size();
      return true;
    });
    // Without the zero case the unsigned subtraction would wrap to a huge number when no table is
    // shown. Four row elements give 3, none give 0.
    return rows == 0 ? 0 : rows - 1;  // the header row
  }
  void fill(const std::string& id, const std::string& value) {
    app_.evaluate(testing::probeCall("fill_field.js", id, value));
  }
  void click(const std::string& id) { app_.evaluate(testing::probeCall("click.js", id)); }

  // The optional tells "no answer yet" from "failed". Both a timeout and a false answer fail the
  // comparison below.
  void screenshot(const std::string& name) {
    std::optional<bool> written;
    app_.shell().snapshotWindow("main", "screens/" + name + ".png",
                                [&written](bool ok) { written = ok; });
    runUntil([&] { return written.has_value(); }, 20s);
    EXPECT_EQ(written, std::optional<bool>(true)) << name;
  }
  void screenshotsInBothThemes(const std::string& name) {
    for (const auto& [theme, suffix] :
         {std::pair{ui::Theme::Dark, "-dark"}, std::pair{ui::Theme::Light, "-light"}}) {
      // The pause gives the page time to restyle before the picture. The name "clients" yields
      // clients-dark.png and clients-light.png, and the window is left in the light theme.
      view_->preferences().setTheme(theme);
      runFor(400ms);
      screenshot(name + suffix);
    }
  }

  // The text the system clipboard holds, if any.
  std::optional<std::string> clipboardText() {
    struct Answer {
      bool done = false;
      std::optional<std::string> text;
    } answer;
    // GTK takes a plain function pointer, so the lambda captures nothing and gets its state
    // through the data pointer. The text is copied because it is GTK's and valid only during the
    // callback.
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          auto* answer = static_cast<Answer*>(data);
          if (text)
            answer->text = text;
          answer->done = true;
        },
        &answer);
    runUntil([&] { return answer.done; }, 10s);
    return answer.text;
  }

  // Declared before app_, so it exists when the factory passes it on and is destroyed after app_.
  std::vector<std::string> opened_;
  testing::RealWindowApp app_;
  ui::ApplicationView* view_ = nullptr;
};

TEST_F(ClientsInARealWindow, TheDemoTrainerSearchesFiltersAndCopiesANewInviteLink) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  fill("login-email", lb::kTrainerEmail);
  fill("login-password", lb::TestInstance::get().demoPassword);
  click("login-submit");
  ASSERT_TRUE(runUntil([&] { return shows("trainer-name"); }, 60s));
  ASSERT_TRUE(runUntil([&] { return !view_->stores().clients.state().clients.empty(); }, 90s));

  window().navigate("/clients");
  ASSERT_TRUE(runUntil([&] { return shows("clients-screen") && tableRows() > 2; }, 30s));
  // A reference into the store, whereas the count below is a copy that stays fixed as the baseline
  // for the later row checks.
  const auto& roster = view_->stores().clients.state().clients;
  const std::size_t all = roster.size();
  EXPECT_EQ(countLine(), std::to_string(all) + " clients");
  runFor(1500ms);
  screenshotsInBothThemes("clients");

  // Search by part of a client's name, in other letter case.
  std::string name;
  // The last name with at least four characters wins. "Anna Bell" gives the search text "ANNA".
  for (const auto& relation : roster) {
    if (relation.profile && relation.profile->full_name && relation.profile->full_name->size() > 3)
      name = *relation.profile->full_name;
  }
  ASSERT_FALSE(name.empty());
  std::string part = name.substr(0, 4);
  for (auto& c : part)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  fill("cl-search", part);
  // Strictly fewer rows than the full roster shows that the filter took effect, since the
  // unfiltered table may still be on screen at first. The four letters must therefore not match
  // every client.
  ASSERT_TRUE(runUntil([&] { return tableRows() >= 1 && tableRows() < all; }, 20s)) << part;
  EXPECT_EQ(countLine(), tableRows() == 1 ? "1 client" : std::to_string(tableRows()) + " clients");
  app_.evaluate(testing::probeCall("focus.js", "cl-search"));
  runFor(500ms);
  screenshotsInBothThemes("clients-search");  // one clear button in the field, ours
  // Empties the search again, because the pending count below is taken over the whole roster.
  fill("cl-search", "");

  // Only the pending relations.
  std::size_t pending = 0;
  for (const auto& relation : roster)
    pending += relation.status == "pending" ? 1 : 0;
  // With no pending relation, an empty table would satisfy the wait below and prove nothing.
  ASSERT_GT(pending, 0u) << "the demo data has pending clients";
  click("cl-filter-pending");
  ASSERT_TRUE(runUntil([&] { return tableRows() == pending; }, 20s)) << tableRows();
  EXPECT_TRUE(seen([](auto& screen) {
    return screen.getById("cl-filter-pending").attribute("aria-pressed") &&
           *screen.getById("cl-filter-pending").attribute("aria-pressed") == "true";
  }));
  click("cl-filter-all");
  ASSERT_TRUE(runUntil([&] { return tableRows() == all; }, 20s));

  // An address without an account gets an invite by link.
  const std::string address = lb::uniqueEmail("e2e-invite");
  click("cl-add-client");
  ASSERT_TRUE(runUntil(
      [&] {
        return shows("clients-screen") && seen([](auto& screen) {
                 return screen.queryByRole("dialog", "Add Client") != nullptr;
               });
      },
      20s));
  runFor(300ms);
  fill("cl-add-email", address);
  // The send button must lose its disabled attribute first, as a disabled button does not react to
  // a click.
  ASSERT_TRUE(runUntil(
      [&] {
        return seen([](auto& screen) {
          return screen.getById("cl-add-send").attribute("disabled") == nullptr;
        });
      },
      20s));
  click("cl-add-send");
  ASSERT_TRUE(runUntil(
      [&] {
        return shows("clients-screen") && seen([](auto& screen) {
                 return screen.queryByText("No account yet for this address") != nullptr;
               });
      },
      30s));
  click("cl-create-invite");
  ASSERT_TRUE(runUntil([&] { return shows("invite-link"); }, 30s));
  std::string link;
  seen([&](auto& screen) {
    link = screen.getByTestId("invite-link").textContent();
    return true;
  });
  EXPECT_TRUE(link.starts_with("http")) << link;
  runFor(500ms);
  screenshotsInBothThemes("invite-dialog");

  click("cl-ready-copy");
  // Waits for the confirmation before reading the clipboard, which could otherwise still hold
  // earlier contents.
  ASSERT_TRUE(runUntil(
      [&] {
        return seen([](auto& screen) { return screen.queryByText("Link copied") != nullptr; });
      },
      20s));
  EXPECT_EQ(clipboardText(), std::optional<std::string>(link));

  click("cl-add-done");
  // A different id from "invite-link" above: that one is read inside the dialog, this one is
  // expected after Done.
  ASSERT_TRUE(runUntil([&] { return shows("link-invite"); }, 20s));
}

}  // namespace
}  // namespace kovra
