// The client detail in a real window against the local backend: the demo
// trainer opens a client with a training history, filters the log table to
// the last seven days, activates a routine (and deactivates it again, so the
// demo data stays as seeded), and sees "Resource not found." for another
// trainer's client. Screenshots of the detail in both themes go under
// screens/ in the working directory.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "base/async/scheduler.h"
#include "base/async/testing/run_until.h"
#include "base/time/iso8601.h"
#include "tests/e2e/app_in_a_real_window.h"
#include "ui/screens/client_detail/log_filter.h"
#include "ui/testing/screen.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
namespace cd = ui::screens::client_detail;

// Lucía Moreno: trains four days a week, has an earlier routine and shares
// her nutritionist's meal plans.
constexpr const char* kLucia = "c0000000-0000-4000-8000-000000000001";
// Ivy Moss, a client of the other demo trainer.
constexpr const char* kOtherTrainersClient = "c0000000-0000-4000-8000-0000000000ff";

std::string localDateDaysAgo(int days) {
  return *cd::localDateText(timefmt::formatIso8601(async::now() - std::chrono::days(days)));
}

class ClientDetailInARealWindow : public testing::AppInARealWindow {
 protected:
  std::size_t logRows() {
    if (!app_.mainInterface() || !window().lastTree())
      return 0;
    ui::testing::Screen screen(window());
    const ui::Node* body = screen.queryById("cd-logs-body");
    return body ? screen.within(*body).queryAllByRole("row").size() : 0;
  }
  // Lucía's logs in the store whose local date lies in [from, to].
  std::size_t logsBetween(const std::string& from, const std::string& to) {
    std::size_t count = 0;
    for (const auto& log : view_->stores().exerciseLogs.state().exerciseLogs) {
      const auto date = cd::localDateText(log.logged_at);
      count += log.client_id == kLucia && date && *date >= from && *date <= to ? 1 : 0;
    }
    return count;
  }
  // The attribute as shown now, read while the screen that found it lives.
  std::string attributeShown(const std::string& id, const std::string& name) {
    if (!app_.mainInterface() || !window().lastTree())
      return "";
    ui::testing::Screen screen(window());
    const ui::Node* node = screen.queryById(id);
    const std::string* value = node ? node->attribute(name) : nullptr;
    return value ? *value : "";
  }
  bool enabled(const std::string& id) {
    if (!app_.mainInterface() || !window().lastTree())
      return false;
    ui::testing::Screen screen(window());
    const ui::Node* node = screen.queryById(id);
    return node && !node->attribute("disabled");
  }
  std::string routineNamed(const std::string& name) {
    for (const auto& routine : view_->stores().routines.state().routines)
      if (routine.client_id == kLucia && routine.name == name)
        return routine.id;
    return "";
  }
  bool isActive(const std::string& routineId) {
    for (const auto& routine : view_->stores().routines.state().routines)
      if (routine.id == routineId)
        return routine.is_active;
    return false;
  }
};

TEST_F(ClientDetailInARealWindow, TheTrainerFiltersAClientsLogsToTheLastWeekAndActivatesARoutine) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  signInAsTheDemoTrainer();
  ASSERT_TRUE(waitForTheStores());
  waitForTheFirstSync();

  window().navigate(std::string("/clients/") + kLucia);
  ASSERT_TRUE(runUntil([&] { return shows("client-detail") && logRows() > 7; }, 60s));
  EXPECT_EQ(attributeShown("cd-from", "type"), "date");
  ASSERT_TRUE(runUntil([&] { return shows("meal-plan"); }, 30s)) << "the shared meal plans";

  const std::string from = localDateDaysAgo(6);
  const std::string today = localDateDaysAgo(0);
  const std::size_t all = logRows();
  const std::size_t lastWeek = logsBetween(from, today);
  ASSERT_GT(lastWeek, 0u);
  ASSERT_LT(lastWeek, all);
  fill("cd-from", from);
  fill("cd-to", today);
  ASSERT_TRUE(runUntil([&] { return logRows() == lastWeek; }, 20s))
      << logRows() << " rows instead of " << lastWeek;
  EXPECT_NE(byId("cd-export-csv"), nullptr);
  screenshotsInBothThemes("client-detail-top");
  // The filtered log table, with the routines and the shared meal plans above it.
  app_.evaluate(
      "document.querySelector('[data-testid=nutrition-card]').scrollIntoView({block: 'start'})");
  runFor(300ms);
  screenshotsInBothThemes("client-detail");

  const std::string winterBase = routineNamed("Winter Base");
  const std::string current = routineNamed("Upper / Lower Split");
  ASSERT_FALSE(winterBase.empty());
  ASSERT_TRUE(isActive(current));
  ASSERT_FALSE(isActive(winterBase));
  click("cd-toggle-" + winterBase);
  // Active, it offers Deactivate as an outline button.
  ASSERT_TRUE(runUntil(
      [&] {
        return isActive(winterBase) && enabled("cd-toggle-" + winterBase) &&
               attributeShown("cd-toggle-" + winterBase, "class").find("button--outline") !=
                   std::string::npos;
      },
      30s))
      << "active: " << isActive(winterBase) << ", current: " << isActive(current)
      << ", class: " << attributeShown("cd-toggle-" + winterBase, "class");
  // Without a gym, the routine she had stays active beside it.
  EXPECT_TRUE(isActive(current));
  EXPECT_EQ(logRows(), lastWeek) << "the filter outlives the routine change";

  click("cd-toggle-" + winterBase);
  ASSERT_TRUE(runUntil([&] { return !isActive(winterBase); }, 30s));
  // Both changes reach the server before the next test signs in.
  EXPECT_TRUE(runUntil(
      [&] { return mirrorRows("routines WHERE pending_sync = 1") == std::optional<long long>(0); },
      60s));

  window().navigate(std::string("/clients/") + kOtherTrainersClient);
  ASSERT_TRUE(runUntil(
      [&] {
        if (!shows("client-detail"))
          return false;
        ui::testing::Screen screen(window());
        return screen.queryByText("Resource not found.") != nullptr;
      },
      30s));
  EXPECT_EQ(byId("cd-logs-body"), nullptr);
}

}  // namespace
}  // namespace kovra
