/*
 * Checks that a coroutine task stays idle until awaited, hands its result or exception to its
 * awaiter, and can be moved before it runs. Small coroutines supply a value, a failure or a side
 * effect. The tests that run one do so through blockOn, with a VirtualClock installed as the
 * current scheduler.
 */
#include "base/async/task.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/async/block_on.h"
#include "base/async/virtual_clock.h"

namespace kovra::async {
namespace {

Task<int> answer() {
  co_return 42;
}

Task<std::string> describe() {
  const int value = co_await answer();
  co_return "value " + std::to_string(value);
}

Task<int> failing() {
  throw std::runtime_error("boom");
  // Never reached, but co_return is what makes this function a coroutine: without it the throw
  // would leave the plain call, before any task existed.
  co_return 0;
}

// The coroutine keeps a reference, so the counter must outlive the task.
Task<void> addOne(int& counter) {
  ++counter;
  co_return;
}

TEST(Task, DoesNothingUntilAwaited) {
  int counter = 0;
  {
    // Dropped without being awaited; the second check shows that destroying the task does not run
    // its body either.
    auto task = addOne(counter);
    EXPECT_EQ(counter, 0);
  }
  EXPECT_EQ(counter, 0);
}

TEST(Task, ReturnsValuesThroughNestedAwaits) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  EXPECT_EQ(blockOn(describe()), "value 42");
}

TEST(Task, ExceptionReachesTheAwaiter) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  auto caller = []() -> Task<std::string> {
    try {
      co_await failing();
    } catch (const std::runtime_error& e) {
      co_return std::string("caught ") + e.what();
    }
    co_return "not caught";
  };
  EXPECT_EQ(blockOn(caller()), "caught boom");
}

TEST(Task, AMillionTasksThatCompleteAtOnceDoNotGrowTheStack) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  auto loop = []() -> Task<int> {
    int counter = 0;
    // Each awaited task finishes without suspending for a timer. If every completion left a nested
    // resume call behind, a million of them would exhaust the stack.
    for (int i = 0; i < 1'000'000; ++i)
      co_await addOne(counter);
    co_return counter;
  };
  EXPECT_EQ(blockOn(loop()), 1'000'000);
}

TEST(Task, MovedTaskRunsOnce) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  int counter = 0;
  auto first = addOne(counter);
  auto second = std::move(first);
  EXPECT_FALSE(first.valid());
  blockOn(std::move(second));
  EXPECT_EQ(counter, 1);
}

}  // namespace
}  // namespace kovra::async
