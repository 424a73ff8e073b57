/*
 * Exercises withTimeout on virtual time, so limits of seconds pass without real waiting. The timed
 * cases hand the task to share, move the clock, then inspect the settled outcome. They cover a
 * step that beats its limit, one that misses it, one that fails by itself and one that never
 * waits.
 */
#include "base/async/timeout.h"

#include <gtest/gtest.h>

#include <string>

#include "base/async/block_on.h"
#include "base/async/virtual_clock.h"

namespace kovra::async {
namespace {

using namespace std::chrono_literals;

// Sets a flag of the caller's after the delay, which shows whether an abandoned step still ran to
// its end. The flag must outlive the step, not just the timeout.
Task<int> slowStep(Milliseconds delay, bool& finished) {
  co_await sleep(delay);
  finished = true;
  co_return 9;
}

TEST(WithTimeout, ReturnsTheStepsResultWhenItFinishesInTime) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  bool finished = false;
  auto outcome = share(withTimeout(slowStep(4s, finished), 5s, "step timed out"));
  clock.advance(4s);
  ASSERT_TRUE(outcome.settled());
  EXPECT_EQ(outcome.result(), 9);
  // The limit timer had 1s left; it is a local of withTimeout, so it was cancelled when that
  // coroutine returned.
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(WithTimeout, AbandonsASlowStepWhichStillFinishesLater) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  bool finished = false;
  auto outcome = share(withTimeout(slowStep(8s, finished), 5s,
                                   "[sync] supabase.auth.getUser timed out after 5000ms"));
  clock.advance(5s);
  ASSERT_TRUE(outcome.settled());
  try {
    outcome.result();
    FAIL() << "expected a timeout";
  } catch (const TimeoutError& e) {
    EXPECT_STREQ(e.what(), "[sync] supabase.auth.getUser timed out after 5000ms");
  }
  EXPECT_FALSE(finished);
  // 5s + 3s reaches the step's own 8s timer, which the timeout left running.
  clock.advance(3s);
  EXPECT_TRUE(finished);
}

TEST(WithTimeout, PassesTheStepsOwnFailureOn) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  auto failing = []() -> Task<int> {
    co_await sleep(1s);
    throw std::runtime_error("refused");
  };
  auto outcome = share(withTimeout(failing(), 5s, "timed out"));
  // Only 1s of the 5s limit has passed, so the limit timer has not fired.
  clock.advance(1s);
  ASSERT_TRUE(outcome.settled());
  EXPECT_THROW(outcome.result(), std::runtime_error);
}

TEST(WithTimeout, StepThatFinishesAtOnceStartsNoTimer) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  auto immediate = []() -> Task<void> { co_return; };
  // Nothing advances the clock, so this returns only because the step needs no timer to settle.
  blockOn(withTimeout(immediate(), 5s, "timed out"));
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

}  // namespace
}  // namespace kovra::async
