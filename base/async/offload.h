#pragma once

// co_await offload(pool, work): runs blocking `work` on a worker thread and resumes the
// awaiting task on the scheduler it was awaited from, with work's result or
// its exception. `work` must own everything it touches: the awaiting task may
// be destroyed while it runs, in which case the result is dropped.

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/async/scheduler.h"
#include "base/async/task.h"
#include "base/async/worker_pool.h"

namespace kovra::async {

// For measurements: how many offloaded jobs' results this thread has taken,
// and how long the worker ran the last of them. A caller can time its own job
// apart from the wait for its thread to take the result.
struct OffloadRecord {
  std::uint64_t taken = 0;
  double lastRunMilliseconds = 0;
};

namespace detail {

inline thread_local OffloadRecord offloadRecord;

template <class R>
class OffloadAwaiter {
  using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
  struct State {
    std::optional<Stored> value;
    std::exception_ptr error;
    double ranMilliseconds = 0;
    std::coroutine_handle<> awaiting;  // touched on the loop thread only
  };

 public:
  OffloadAwaiter(WorkerPool& pool, std::function<R()> work)
      : pool_(pool), work_(std::move(work)), state_(std::make_shared<State>()) {}
  OffloadAwaiter(const OffloadAwaiter&) = delete;
  OffloadAwaiter& operator=(const OffloadAwaiter&) = delete;
  ~OffloadAwaiter() { state_->awaiting = {}; }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    state_->awaiting = awaiting;
    Scheduler* scheduler = &currentScheduler();
    pool_.submit([state = state_, work = std::move(work_), scheduler]() mutable {
      const auto started = std::chrono::steady_clock::now();
      try {
        if constexpr (std::is_void_v<R>) {
          work();
          state->value.emplace(true);
        } else {
          state->value.emplace(work());
        }
      } catch (...) {
        state->error = std::current_exception();
      }
      // What the work holds is let go before the awaiting task can run again.
      work = nullptr;
      state->ranMilliseconds =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
              .count();
      scheduler->post([state] {
        if (auto awaiting = std::exchange(state->awaiting, {}))
          awaiting.resume();
      });
    });
  }
  R await_resume() {
    ++offloadRecord.taken;
    offloadRecord.lastRunMilliseconds = state_->ranMilliseconds;
    if (state_->error)
      std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<R>)
      return std::move(*state_->value);
  }

 private:
  WorkerPool& pool_;
  std::function<R()> work_;
  std::shared_ptr<State> state_;
};

}  // namespace detail

inline OffloadRecord offloadRecord() {
  return detail::offloadRecord;
}

// The work is submitted when the returned awaiter is awaited. Name a lambda
// before passing it (scripts/check-coroutines): GCC 12 destroys a lambda
// temporary of a co_await expression twice.
template <class F, class R = std::invoke_result_t<F&>>
detail::OffloadAwaiter<R> offload(WorkerPool& pool, F work) {
  return detail::OffloadAwaiter<R>(pool, std::function<R()>(std::move(work)));
}

template <class F, class R = std::invoke_result_t<F&>>
detail::OffloadAwaiter<R> offload(F work) {
  return offload(WorkerPool::shared(), std::move(work));
}

}  // namespace kovra::async
