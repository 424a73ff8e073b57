/*
 * Covers settling a Promise, the order and moment in which waiters resume, and the two ways of
 * starting a Task without an awaiter, spawnDetached and share. Several tests start record
 * coroutines on one promise, settle it and compare the strings they appended. No loop has to turn,
 * because settling resumes the waiters inside the call.
 */
#include "base/async/promise.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/async/detached.h"
#include "base/log/log.h"

namespace kovra::async {
namespace {

// `promise` and `name` are taken by value so that the suspended frame owns them; `seen` is a
// reference and must outlive the coroutine.
Task<void> record(Promise<int> promise, std::vector<std::string>& seen, std::string name) {
  try {
    const int value = co_await promise;
    seen.push_back(name + "=" + std::to_string(value));
  } catch (const std::exception& e) {
    seen.push_back(name + " failed: " + e.what());
  }
}

TEST(Promise, ResumesEveryWaiterInOrderWithTheValue) {
  Promise<int> promise;
  std::vector<std::string> seen;
  spawnDetached(record(promise, seen, "a"));
  spawnDetached(record(promise, seen, "b"));
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(promise.resolve(7));
  EXPECT_EQ(seen, (std::vector<std::string>{"a=7", "b=7"}));
}

TEST(Promise, FailureReachesEveryWaiter) {
  Promise<int> promise;
  std::vector<std::string> seen;
  spawnDetached(record(promise, seen, "a"));
  spawnDetached(record(promise, seen, "b"));
  promise.reject(std::make_exception_ptr(std::runtime_error("offline")));
  EXPECT_EQ(seen, (std::vector<std::string>{"a failed: offline", "b failed: offline"}));
}

TEST(Promise, FirstSettlementWinsAndLateAwaitersContinueAtOnce) {
  Promise<int> promise;
  EXPECT_TRUE(promise.resolve(1));
  EXPECT_FALSE(promise.resolve(2));
  EXPECT_FALSE(promise.reject(std::make_exception_ptr(std::runtime_error("late"))));
  std::vector<std::string> seen;
  // The promise is already settled, so await_ready returns true and record finishes inside
  // spawnDetached, with the first value.
  spawnDetached(record(promise, seen, "late"));
  EXPECT_EQ(seen, (std::vector<std::string>{"late=1"}));
}

TEST(Promise, DestroyedWaiterStopsWaiting) {
  Promise<int> promise;
  std::vector<std::string> seen;
  auto task = record(promise, seen, "gone");
  // Start the task by hand so that it is suspended on the promise, then destroy it.
  std::move(task).operator co_await().await_suspend(std::noop_coroutine());
  // Assigning an empty task destroys the suspended frame; the waiter in it erases itself from the
  // promise's list, so resolve(3) resumes only "kept".
  task = Task<void>();
  spawnDetached(record(promise, seen, "kept"));
  promise.resolve(3);
  EXPECT_EQ(seen, (std::vector<std::string>{"kept=3"}));
}

TEST(Promise, VoidPromiseSettles) {
  Promise<> promise;
  bool resumed = false;
  spawnDetached([](Promise<> p, bool& flag) -> Task<void> {
    co_await p;
    flag = true;
  }(promise, resumed));
  promise.resolve();
  EXPECT_TRUE(resumed);
  EXPECT_NO_THROW(promise.result());
}

TEST(SpawnDetached, LogsAndDropsAFailure) {
  std::vector<std::string> lines;
  log::ScopedSink sink([&](log::Level, std::string_view line) { lines.emplace_back(line); });
  spawnDetached(
      []() -> Task<void> {
        throw std::runtime_error("lost");
        co_return;
      }(),
      "refresh");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[async] refresh failed: lost");
}

TEST(Share, StartsAtOnceAndKeepsTheOutcome) {
  int runs = 0;
  auto shared = share([](int& counter) -> Task<int> {
    ++counter;
    co_return 5;
  }(runs));
  // Nothing in the coroutine suspends, so share has run it to its end before returning, and the
  // promise is already settled.
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(shared.settled());
  EXPECT_EQ(shared.result(), 5);
  // result() copies the stored value, so a second read gives 5 again.
  EXPECT_EQ(shared.result(), 5);
}

}  // namespace
}  // namespace kovra::async
