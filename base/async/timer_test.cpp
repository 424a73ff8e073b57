/*
 * Tests sleep and Timer on virtual time, then the GLib scheduler on a real loop. With
 * VirtualClock, advance fires what falls due, so the tests can check the exact moment, order and
 * number of calls. The GLib test waits in real time and mixes a post from another thread with a
 * sleep and a cancelled timer.
 */
#include "base/async/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/glib_scheduler.h"
#include "base/async/virtual_clock.h"

namespace kovra::async {
namespace {

using namespace std::chrono_literals;

TEST(Sleep, ResumesWhenVirtualTimeReachesTheDelay) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  bool woke = false;
  // The flag is a parameter, not a capture: the coroutine frame keeps parameters, while this
  // temporary lambda is gone once the statement ends.
  spawnDetached([](bool& flag) -> Task<void> {
    co_await sleep(5min);
    flag = true;
  }(woke));
  clock.advance(5min - 1ms);
  EXPECT_FALSE(woke);
  clock.advance(1ms);
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.monotonicNow(), 5min);
}

TEST(Timer, TimersWithEqualDueTimesFireInStartOrder) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  std::vector<std::string> fired;
  Timer a, b, c;
  // Started before a but due later. b and c are both due at 10ms, so their start order decides,
  // giving a, b, c.
  b.startOnce(10ms, [&] { fired.push_back("b"); });
  a.startOnce(5ms, [&] { fired.push_back("a"); });
  c.startOnce(10ms, [&] { fired.push_back("c"); });
  clock.advance(10ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_FALSE(a.active());
}

TEST(Timer, RepeatsUntilStoppedAndCancelsWhenDestroyed) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  int ticks = 0;
  {
    Timer every;
    every.startRepeating(5min, [&] { ++ticks; });
    // Fires at 5, 10 and 15 minutes; the next, due at 20, is pending when the timer is destroyed.
    clock.advance(16min);
    EXPECT_EQ(ticks, 3);
  }
  clock.advance(30min);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Timer, CallbackMayStopItsOwnTimer) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  int ticks = 0;
  Timer every;
  // The timer re-arms before it calls out, so the stop at 2s has to cancel the firing already set
  // for 3s.
  every.startRepeating(1s, [&] {
    if (++ticks == 2)
      every.stop();
  });
  clock.advance(10s);
  EXPECT_EQ(ticks, 2);
}

TEST(GLibScheduler, RunsPostsFromOtherThreadsAndTimersOnTheLoop) {
  GLibScheduler scheduler;
  ScopedScheduler use(scheduler);
  const auto loopThread = std::this_thread::get_id();
  std::vector<std::string> events;
  std::thread::id postedOn;
  std::thread poster([&] { scheduler.post([&] { postedOn = std::this_thread::get_id(); }); });
  // The post is already queued when blockOn starts turning the loop.
  poster.join();
  auto main = [&]() -> Task<void> {
    co_await sleep(20ms);
    events.push_back("slept");
  };
  Timer cancelled;
  cancelled.startOnce(1ms, [&] { events.push_back("cancelled timer fired"); });
  cancelled.stop();
  // The 20ms sleep outlasts the cancelled 1ms timer, which would have added its event first had it
  // still fired.
  blockOn(main());
  EXPECT_EQ(postedOn, loopThread);
  EXPECT_EQ(events, (std::vector<std::string>{"slept"}));
}

}  // namespace
}  // namespace kovra::async
