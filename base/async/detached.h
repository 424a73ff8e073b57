#pragma once

// Starting tasks without an awaiter.

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/async/promise.h"
#include "base/async/task.h"

namespace kovra::async {
namespace detail {

// A coroutine that starts at once and frees itself when it ends.
struct Detached {
  struct promise_type {
    Detached get_return_object() noexcept { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
};

void logDetachedFailure(const std::string& label, const std::exception_ptr& failure);

}  // namespace detail

// Told of every failure no awaiter took (after it is logged); returns the
// handler it replaces. Loop thread only.
using DetachedFailureHandler =
    std::function<void(const std::string& label, const std::exception_ptr& failure)>;
DetachedFailureHandler setDetachedFailureHandler(DetachedFailureHandler handler);

namespace detail {

inline Detached runDetached(Task<void> task, std::string label) {
  try {
    co_await std::move(task);
  } catch (...) {
    logDetachedFailure(label, std::current_exception());
  }
}

template <class T>
Detached settleFrom(Task<T> task, Promise<T> promise) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      promise.resolve();
    } else {
      promise.resolve(co_await std::move(task));
    }
  } catch (...) {
    promise.reject(std::current_exception());
  }
}

}  // namespace detail

// Starts `task` now. Nobody awaits it: a failure is logged under `label` and dropped.
inline void spawnDetached(Task<void> task, std::string label = "detached task") {
  detail::runDetached(std::move(task), std::move(label));
}

// Starts `task` now and returns the completion that any number of callers may await.
template <class T>
Promise<T> share(Task<T> task) {
  Promise<T> promise;
  detail::settleFrom(std::move(task), promise);
  return promise;
}

}  // namespace kovra::async
