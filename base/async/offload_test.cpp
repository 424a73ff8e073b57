/*
 * Exercises offload with real worker threads: which thread runs the work and resumes the task, how
 * results and exceptions travel, and what is released or dropped. Each test installs a scheduler
 * before awaiting, because the awaiter takes the current scheduler at that moment and the worker
 * posts the resumption to it. blockOn then turns that loop until the task settles, except in the
 * last test, which drives the clock by hand.
 */
#include "base/async/offload.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "base/async/block_on.h"
#include "base/async/glib_scheduler.h"
#include "base/async/virtual_clock.h"

namespace kovra::async {
namespace {

TEST(Offload, RunsOnAWorkerAndResumesOnTheLoopThread) {
  GLibScheduler scheduler;
  ScopedScheduler use(scheduler);
  const auto loopThread = std::this_thread::get_id();
  auto step = [&]() -> Task<std::string> {
    auto threadId = [] { return std::this_thread::get_id(); };
    const auto workerThread = co_await offload(threadId);
    EXPECT_NE(workerThread, loopThread);
    EXPECT_EQ(std::this_thread::get_id(), loopThread);
    co_return "done";
  };
  EXPECT_EQ(blockOn(step()), "done");
}

TEST(Offload, ExceptionFromTheWorkReachesTheAwaiter) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  auto step = []() -> Task<void> {
    auto failing = []() -> int { throw std::runtime_error("disk full"); };
    co_await offload(failing);
  };
  EXPECT_THROW(blockOn(step()), std::runtime_error);
}

TEST(Offload, EveryResultTakenIsRecordedWithTheWorkersTime) {
  GLibScheduler scheduler;
  ScopedScheduler use(scheduler);
  const OffloadRecord before = offloadRecord();
  auto step = []() -> Task<void> {
    auto slow = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
    co_await offload(slow);
    // The worker slept at least that long, whatever the loop did meanwhile.
    EXPECT_GE(offloadRecord().lastRunMilliseconds, 5.0);
    auto failing = []() -> int { throw std::runtime_error("disk full"); };
    EXPECT_THROW(co_await offload(failing), std::runtime_error);
  };
  blockOn(step());
  const OffloadRecord after = offloadRecord();
  // Two, because await_resume counts a job before it rethrows the job's exception.
  EXPECT_EQ(after.taken, before.taken + 2);
}

TEST(Offload, ASingleThreadPoolRunsJobsInOrder) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  WorkerPool serial(1, "serial-test");
  std::string order;
  auto step = [&]() -> Task<void> {
    auto first = [&order] { order += "1"; };
    auto second = [&order] { order += "2"; };
    co_await offload(serial, first);
    // Submitted only once the first job has resumed the task, so the two jobs never touch `order`
    // at the same time.
    co_await offload(serial, second);
  };
  blockOn(step());
  EXPECT_EQ(order, "12");
}

TEST(Offload, ReleasesWhatTheWorkCapturedExactlyOnce) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  auto shared = std::make_shared<int>(4);
  auto step = [](std::shared_ptr<int> value) -> Task<int> {
    auto read = [value] { return *value; };
    co_return co_await offload(read);
  };
  EXPECT_EQ(blockOn(step(shared)), 4);
  // Only the test's own reference is left: the worker clears the work before posting, and the
  // coroutine frame is destroyed before blockOn returns.
  EXPECT_EQ(shared.use_count(), 1);
}

TEST(Offload, ResultForADestroyedAwaiterIsDropped) {
  VirtualClock clock;
  ScopedScheduler use(clock);
  WorkerPool serial(1, "serial-test");
  bool resumed = false;
  {
    // Takes parameters instead of captures: parameters live in the coroutine frame, while captures
    // would live in the lambda temporary, which dies with this statement.
    auto task = [](WorkerPool& pool, bool& flag) -> Task<void> {
      auto one = [] { return 1; };
      co_await offload(pool, one);
      flag = true;
    }(serial, resumed);
    // Starts the task by hand so that it submits the job and suspends. Destroying the task then
    // clears the handle in the shared state, and the posted callback finds nothing to resume.
    std::move(task).operator co_await().await_suspend(std::noop_coroutine());
  }  // task destroyed while the job may still run
  clock.waitForPosted(std::chrono::seconds(5));
  clock.runReady();
  EXPECT_FALSE(resumed);
}

}  // namespace
}  // namespace kovra::async
