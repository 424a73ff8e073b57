#pragma once

// Timers on the current scheduler. Both cancel themselves when destroyed, so a
// timer can never call into an owner that is gone. Loop thread only.

#include <coroutine>
#include <functional>

#include "base/async/scheduler.h"

namespace kovra::async {

// A one-shot or repeating timer owned by an object.
class Timer {
 public:
  Timer() = default;
  ~Timer() { stop(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Calls `callback` once after `delay`; replaces any timer this object ran.
  void startOnce(Milliseconds delay, std::function<void()> callback);
  // Calls `callback` every `interval` until stopped; replaces any earlier timer.
  void startRepeating(Milliseconds interval, std::function<void()> callback);
  void stop();
  bool active() const { return scheduler_ != nullptr; }

 private:
  void arm();

  Scheduler* scheduler_ = nullptr;
  Scheduler::TimerId id_ = 0;
  Milliseconds interval_{0};
  bool repeating_ = false;
  std::function<void()> callback_;
};

// co_await sleep(duration): resumes after `duration` on the current scheduler.
class SleepAwaiter {
 public:
  explicit SleepAwaiter(Milliseconds duration) : duration_(duration) {}
  SleepAwaiter(const SleepAwaiter&) = delete;
  SleepAwaiter& operator=(const SleepAwaiter&) = delete;
  ~SleepAwaiter() {
    if (scheduler_)
      scheduler_->cancelTimer(id_);
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    scheduler_ = &currentScheduler();
    id_ = scheduler_->startTimer(duration_, [this, awaiting] {
      scheduler_ = nullptr;
      awaiting.resume();
    });
  }
  void await_resume() const noexcept {}

 private:
  Milliseconds duration_;
  Scheduler* scheduler_ = nullptr;
  Scheduler::TimerId id_ = 0;
};

inline SleepAwaiter sleep(Milliseconds duration) {
  return SleepAwaiter(duration);
}

}  // namespace kovra::async
