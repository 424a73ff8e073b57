/*
 * Drives LastSeenReport on a virtual clock with an in-memory marker map and a scripted backend
 * call. The tests set flags for offline, failing, slow or broken-storage behaviour, then compare
 * outcomes, stored markers and the number of calls. run() starts a report and advances the clock
 * so that it can settle; the concurrency test uses collect() directly to keep two reports open at
 * once.
 */
#include "ui/app/last_seen_report.h"

#include <gtest/gtest.h>

#include "base/async/detached.h"
#include "base/async/timer.h"
#include "base/async/virtual_clock.h"
#include "ui/stores/local_calendar.h"

namespace kovra::ui {
namespace {

using namespace std::chrono;

class LastSeenReportTest : public ::testing::Test {
 protected:
  LastSeenReportTest() {
    report_ = std::make_unique<LastSeenReport>(LastSeenServices{
        [this](std::string_view key) -> std::optional<std::string> {
          if (storageBroken_)
            throw std::runtime_error("storage");
          auto found = storage_.find(std::string(key));
          return found == storage_.end() ? std::nullopt : std::optional(found->second);
        },
        [this](std::string_view key, std::string_view value) {
          if (storageBroken_)
            throw std::runtime_error("storage");
          storage_[std::string(key)] = value;
        },
        [this] { return offline_; },
        [this]() -> async::Task<bool> {
          ++calls_;
          if (answerLater_)
            co_await async::sleep(milliseconds(100));
          co_return succeed_;
        }});
  }

  // Keeps the outcome once the shared attempt settles.
  static void collect(async::Promise<LastSeenOutcome> outcome,
                      std::optional<LastSeenOutcome>& into) {
    // The lambda takes its values as parameters, since captures would be gone with the temporary
    // lambda while the coroutine is still suspended. `into` must outlive the wait.
    async::spawnDetached(
        [](async::Promise<LastSeenOutcome> awaited, std::optional<LastSeenOutcome>* out)
            -> async::Task<void> { *out = co_await awaited; }(std::move(outcome), &into),
        "[test] last seen");
  }

  std::optional<LastSeenOutcome> run(const std::string& user) {
    std::optional<LastSeenOutcome> outcome;
    collect(report_->report(user), outcome);
    // One second outlasts the 100 ms of a slow answer, so such an attempt settles in here too.
    clock_.advance(seconds(1));
    return outcome;
  }

  // A minute before local midnight at the end of 15 December 2026.
  async::VirtualClock clock_{stores::localMidnight(year{2026} / December / day{16}) - minutes(1)};
  async::ScopedScheduler scheduler_{clock_};
  std::map<std::string, std::string> storage_;
  bool offline_ = false;
  bool succeed_ = true;
  bool answerLater_ = false;
  bool storageBroken_ = false;
  int calls_ = 0;
  // Declared last and so destroyed first, while the members its callbacks reach through `this`
  // still exist.
  std::unique_ptr<LastSeenReport> report_;
};

TEST_F(LastSeenReportTest, OnceADayPerUserAndAgainAfterLocalMidnight) {
  EXPECT_EQ(run("u-1"), LastSeenOutcome::Reported);
  EXPECT_EQ(storage_["tervala:last_seen_reported:u-1"], "2026-12-15");
  EXPECT_EQ(run("u-1"), LastSeenOutcome::Skipped) << "becoming visible again the same day";
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(run("u-2"), LastSeenOutcome::Reported) << "each user has a marker of their own";
  // Three runs have moved 23:59:00 to 23:59:03; two minutes more make it 00:01:03 on the 16th, so
  // the stored date no longer matches.
  clock_.advance(minutes(2));
  EXPECT_EQ(run("u-1"), LastSeenOutcome::Reported);
  EXPECT_EQ(storage_["tervala:last_seen_reported:u-1"], "2026-12-16");
  EXPECT_EQ(calls_, 3);
}

TEST_F(LastSeenReportTest, OfflineAndFailedCallsWriteNothing) {
  offline_ = true;
  EXPECT_EQ(run("u-1"), LastSeenOutcome::Offline);
  EXPECT_EQ(calls_, 0);
  offline_ = false;
  succeed_ = false;
  EXPECT_EQ(run("u-1"), LastSeenOutcome::Failed);
  EXPECT_TRUE(storage_.empty());
  succeed_ = true;
  EXPECT_EQ(run("u-1"), LastSeenOutcome::Reported) << "a failure tries again next time";
}

TEST_F(LastSeenReportTest, ConcurrentTriggersShareOneAttempt) {
  answerLater_ = true;
  std::optional<LastSeenOutcome> first;
  std::optional<LastSeenOutcome> second;
  collect(report_->report("u-1"), first);
  collect(report_->report("u-1"), second);
  // The call is still in its 100 ms sleep, so the second trigger found the first attempt running.
  EXPECT_FALSE(first);
  clock_.advance(milliseconds(200));
  EXPECT_EQ(first, LastSeenOutcome::Reported);
  EXPECT_EQ(second, LastSeenOutcome::Reported);
  EXPECT_EQ(calls_, 1);
}

TEST_F(LastSeenReportTest, BrokenStorageStillReportsAndDoesNotThrow) {
  storageBroken_ = true;
  // Reading and writing both throw: the first counts as no marker, the second leaves the outcome
  // as it is.
  EXPECT_EQ(run("u-1"), LastSeenOutcome::Reported);
  EXPECT_EQ(run("u-1"), LastSeenOutcome::Reported) << "no marker could be kept";
}

}  // namespace
}  // namespace kovra::ui
