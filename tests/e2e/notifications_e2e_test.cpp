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

#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "local-backend/tests/test_backend.h"
#include "tests/e2e/app_in_a_real_window.h"
#include "tests/e2e/probe_script.h"
#include "ui/testing/screen.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
namespace lb = localbackend::testing;

constexpr const char* kEmmaId = "c0000000-0000-4000-8000-000000000003";

class NotificationsInARealWindow : public testing::AppInARealWindow {
 protected:
  // The demo client, as a person running the application would drive it.
  int demoClient(const std::string& action) {
    const std::string command = std::string(KOVRA_DEMO_CLIENT) + " " + KOVRA_LOCAL_BACKEND + " " +
                                KOVRA_TEST_INSTANCE + " " + action + " >/dev/null";
    return std::system(command.c_str());
  }
  long long inboxRows() { return mirrorRows("notification_inbox").value_or(-1); }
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
  // What the demo data left may still be arriving: the workout is the newest
  // entry once it is in.
  const auto newestEntry = [&]() -> std::optional<ui::Node> {
    ui::testing::Screen screen(window());
    const auto entries = screen.tree().findAll([](const ui::Node& node) {
      const std::string* testId = node.attribute("data-testid");
      return testId && *testId == "inbox-entry";
    });
    if (entries.empty())
      return std::nullopt;
    return *entries.front();
  };
  EXPECT_TRUE(runUntil(
      [&] {
        const auto newest = newestEntry();
        return newest && newest->textContent().find(
                             "Emma Clarke completed Full Body Foundations") != std::string::npos;
      },
      30s))
      << (newestEntry() ? newestEntry()->textContent() : "no entries");
  const auto shown = newestEntry();
  ASSERT_TRUE(shown.has_value());
  const ui::Node& newest = *shown;
  const std::string entryId = *newest.attribute("id");
  // The panel slides in; a page under Xvfb draws slowly.
  runFor(1500ms);
  screenshotsInBothThemes("inbox");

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
  screenshotsInBothThemes("sync-popover");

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
