/*
 * Checks that attempt() turns a task's outcome into a value or a kept exception, and that a
 * failure goes to either the log or the given report. The fixture captures log lines and drives a
 * virtual clock, so the one-second sleeps take no real time.
 */
#include "base/async/attempt.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/async/block_on.h"
#include "base/async/timer.h"
#include "base/async/virtual_clock.h"

namespace kovra::async {
namespace {

using namespace std::chrono_literals;

Task<int> later(int value) {
  co_await sleep(1s);
  co_return value;
}

// The text is taken by value because it is used after the sleep, when the caller's argument may be
// gone.
Task<int> failing(std::string why) {
  co_await sleep(1s);
  throw std::runtime_error(why);
}

Task<void> failingStep() {
  throw std::runtime_error("disk full");
  // Never reached, but it makes this function a coroutine; without it the exception would leave
  // the call itself, before attempt() had a task to watch.
  co_return;
}

class AttemptTest : public ::testing::Test {
 protected:
  VirtualClock clock_;
  ScopedScheduler use_{clock_};
  std::vector<std::string> lines_;
  log::ScopedSink sink_{[this](log::Level level, std::string_view line) {
    // The prefix records the level, so comparing lines also checks that failures are logged as
    // errors.
    lines_.push_back((level == log::Level::Error ? "error " : "other ") + std::string(line));
  }};

  template <class T>
  T run(Task<T> task) {
    auto outcome = share(std::move(task));
    // One second is just enough for the sleeping tasks; one that slept longer would not be settled
    // below.
    clock_.advance(1s);
    EXPECT_TRUE(outcome.settled());
    return outcome.result();
  }
};

TEST_F(AttemptTest, HandsBackTheValueAndLogsNothing) {
  const Attempt<int> outcome = run(attempt(later(7), "[sync] step failed:"));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome.value, 7);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(AttemptTest, LogsAFailureOnceWithItsContext) {
  const Attempt<int> outcome = run(attempt(failing("refused"), "[sync] upsert profile failed:"));
  EXPECT_FALSE(outcome);
  EXPECT_FALSE(outcome.value);
  EXPECT_EQ(lines_, std::vector<std::string>{"error [sync] upsert profile failed: refused"});
}

TEST_F(AttemptTest, HandsAFailureToTheReportInsteadOfTheLog) {
  std::vector<std::string> reported;
  FailureReport report = [&reported](const std::exception_ptr& failure) {
    reported.push_back(log::describe(failure));
  };
  const Attempt<void> outcome = run(attempt(failingStep(), report));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(reported, std::vector<std::string>{"disk full"});
  EXPECT_TRUE(lines_.empty());

  // An empty report keeps a failure quiet.
  const Attempt<int> quiet = run(attempt(failing("gone"), FailureReport()));
  EXPECT_FALSE(quiet);
  EXPECT_TRUE(lines_.empty());
  // Silence does not lose the failure: the caller can still rethrow the original exception.
  EXPECT_THROW(std::rethrow_exception(quiet.failure), std::runtime_error);
}

}  // namespace
}  // namespace kovra::async
