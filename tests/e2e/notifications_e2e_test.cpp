// Notifications and the sync status in the running application against the
// local backend: the demo trainer is signed in when the demo client finishes
// a workout (through scripts/local-backend demo-client); the bell's count
// rises, the inbox lists it and opening it lands on the client. A routine the
// server refuses puts the sync pill in attention and the popover lists it.
// Screenshots of the inbox and of the popover in both themes go to screens/.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "local-backend/tests/test_backend.h"
#include "src/lib/async/detached.h"
#include "src/lib/async/testing/run_until.h"
#include "tests/e2e/probe_script.h"
#include "tests/support/real_window_app.h"
#include "ui/app/application_view.h"
#include "ui/testing/screen.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
namespace lb = localbackend::testing;

constexpr const char* kEmmaId = "c0000000-0000-4000-8000-000000000003";

class NotificationsInARealWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& instance = lb::TestInstance::get();
    setenv("KOVRA_BACKEND_URL", instance.url.c_str(), 1);
    setenv("KOVRA_BACKEND_ANON_KEY", instance.anonKey.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kovra-test-bus", 1);
  }

  NotificationsInARealWindow()
      : app_([this](ui::Interface& window) {
          auto view = ui::makeApplicationView(window);
          view_ = static_cast<ui::ApplicationView*>(view.get());
          return view;
        }) {
    std::filesystem::create_directories("screens");
  }
  ~NotificationsInARealWindow() override {
    lb::BackendClient().control("DELETE", "/_kovra/faults");
  }

  ui::Interface& window() { return *app_.mainInterface(); }
  const ui::Node* byId(const std::string& id) {
    if (!app_.mainInterface() || !window().lastTree())
      return nullptr;
    ui::testing::Screen screen(window());
    return screen.queryById(id);
  }
  std::string attributeOf(const std::string& id, const std::string& name) {
    const ui::Node* node = byId(id);
    const std::string* value = node ? node->attribute(name) : nullptr;
    return value ? *value : "";
  }
  bool asks(const std::string& title) {
    if (!app_.mainInterface() || !window().lastTree())
      return false;
    ui::testing::Screen screen(window());
    return screen.queryByRole("dialog", title) != nullptr;
  }
  void fill(const std::string& id, const std::string& value) {
    app_.evaluate(testing::probeCall("fill_field.js", id, value));
  }
  void click(const std::string& id) { app_.evaluate(testing::probeCall("click.js", id)); }

  void signInAsTheDemoTrainer() {
    fill("login-email", lb::kTrainerEmail);
    fill("login-password", lb::TestInstance::get().demoPassword);
    click("login-submit");
  }
  void waitForTheFirstSync() {
    ASSERT_TRUE(runUntil(
        [&] {
          const auto state = view_->services().sync().engine().getState();
          return state.lastSyncAt.has_value() && !state.isSyncing;
        },
        90s));
  }
  void screenshots(const std::string& name) {
    for (const auto& [theme, suffix] :
         {std::pair{ui::Theme::Dark, "-dark"}, std::pair{ui::Theme::Light, "-light"}}) {
      view_->preferences().setTheme(theme);
      runFor(500ms);
      std::optional<bool> written;
      app_.shell().snapshotWindow("main", "screens/" + name + suffix + ".png",
                                  [&written](bool ok) { written = ok; });
      runUntil([&] { return written.has_value(); }, 20s);
      EXPECT_EQ(written, std::optional<bool>(true)) << name << suffix;
    }
  }
  // The demo client, as a person running the application would drive it.
  int demoClient(const std::string& action) {
    const std::string command = std::string(KOVRA_DEMO_CLIENT) + " " + KOVRA_LOCAL_BACKEND + " " +
                                KOVRA_TEST_INSTANCE + " " + action + " >/dev/null";
    return std::system(command.c_str());
  }
  void edit(const std::string& sql) {
    std::optional<bool> done;
    auto run = [](ui::ApplicationView& view, std::string sql,
                  std::optional<bool>& done) -> async::Task<void> {
      co_await view.services().database().execute(sql);
      done = true;
    };
    async::spawnDetached(run(*view_, sql, done), "[test] edit the mirror");
    ASSERT_TRUE(runUntil([&] { return done.has_value(); }, 20s));
  }

  long long inboxRows() {
    std::optional<long long> rows;
    auto count = [](ui::ApplicationView& view, std::optional<long long>& out) -> async::Task<void> {
      auto result = co_await view.services().database().select(
          std::string("SELECT COUNT(*) FROM notification_inbox"));
      out = std::get<std::int64_t>(result.at(0).at(0));
    };
    async::spawnDetached(count(*view_, rows), "[test] count inbox rows");
    runUntil([&] { return rows.has_value(); }, 20s);
    return rows.value_or(-1);
  }

  testing::RealWindowApp app_;
  ui::ApplicationView* view_ = nullptr;
};

TEST_F(NotificationsInARealWindow, AFinishedWorkoutRaisesTheBellAndOpensOnTheClient) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  signInAsTheDemoTrainer();
  ASSERT_TRUE(runUntil([&] { return byId("inbox-bell") != nullptr; }, 60s));
  waitForTheFirstSync();
  // The channel's first join backfills what the demo data left.
  runFor(3s);
  const std::string before = attributeOf("inbox-bell", "aria-label");

  ASSERT_EQ(demoClient("finish-workout"), 0);
  ASSERT_TRUE(runUntil([&] { return attributeOf("inbox-bell", "aria-label") != before; }, 30s))
      << before;
  EXPECT_NE(attributeOf("inbox-bell", "aria-label").find("unread"), std::string::npos);

  click("inbox-bell");
  ASSERT_TRUE(runUntil([&] { return asks("Notifications"); }, 20s));
  ui::testing::Screen screen(window());
  const auto entries = screen.tree().findAll([](const ui::Node& node) {
    const std::string* testId = node.attribute("data-testid");
    return testId && *testId == "inbox-entry";
  });
  ASSERT_FALSE(entries.empty());
  const ui::Node& newest = *entries.front();
  EXPECT_NE(newest.textContent().find("Emma Clarke completed Full Body Foundations"),
            std::string::npos)
      << newest.textContent();
  const std::string entryId = *newest.attribute("id");
  // The panel slides in; a page under Xvfb draws slowly.
  runFor(1500ms);
  screenshots("inbox");

  click(entryId);
  ASSERT_TRUE(runUntil([&] { return window().route() == std::string("/clients/") + kEmmaId; }, 20s))
      << window().route();
  EXPECT_FALSE(asks("Notifications"));

  // Signing out leaves no inbox behind for whoever signs in next.
  ASSERT_GT(inboxRows(), 0);
  click("logout");
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 60s)) << window().route();
  EXPECT_EQ(inboxRows(), 0);
}

TEST_F(NotificationsInARealWindow, ARefusedRoutineShowsInTheSyncPopover) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  signInAsTheDemoTrainer();
  ASSERT_TRUE(runUntil([&] { return byId("sync-pill") != nullptr; }, 60s));
  waitForTheFirstSync();
  ASSERT_EQ(lb::BackendClient()
                .control("POST", "/_kovra/faults/fail",
                         {{"path", "/rest/v1/routines"},
                          {"method", "POST"},
                          {"count", 1000},
                          {"status", 403},
                          {"code", "42501"},
                          {"message", "new row violates row-level security policy"}})
                .status,
            200);
  edit("UPDATE routines SET pending_sync = 1 WHERE id = (SELECT id FROM routines LIMIT 1)");

  click("sync-pill");
  ASSERT_TRUE(runUntil([&] { return asks("Sync status"); }, 20s));
  click("sync-now");
  ASSERT_TRUE(runUntil([&] { return attributeOf("sync-pill", "data-state") == "attention"; }, 60s))
      << attributeOf("sync-pill", "title");
  ui::testing::Screen screen(window());
  EXPECT_NE(screen.queryByText("Not saved to the server"), nullptr);
  EXPECT_NE(screen.queryByRole("button", "Discard"), nullptr);
  runFor(1500ms);
  screenshots("sync-popover");

  click(*screen.getByRole("button", "Discard").attribute("id"));
  ASSERT_TRUE(runUntil(
      [&] {
        ui::testing::Screen now(window());
        return now.queryByText("Discard this change? It will be removed from this device.") !=
               nullptr;
      },
      20s));
}

}  // namespace
}  // namespace kovra
