#pragma once

// co_await attempt(task, "[sync] upsert profile failed:"): runs the task and
// hands back what became of it; a failure is logged once, as
// "<context> <what it says>". The form taking a FailureReport hands the
// failure to it instead (for callers with a logger of their own); an empty
// report stays silent.

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/async/task.h"
#include "base/log/log.h"

namespace kovra::async {

// The task's value when it finished, its failure when it threw.
template <class T>
struct Attempt {
  std::optional<T> value;
  std::exception_ptr failure;

  explicit operator bool() const { return !failure; }
};

template <>
struct Attempt<void> {
  std::exception_ptr failure;

  explicit operator bool() const { return !failure; }
};

using FailureReport = std::function<void(const std::exception_ptr& failure)>;

template <class T>
Task<Attempt<T>> attempt(Task<T> task, FailureReport report) {
  Attempt<T> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      outcome.value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  if (outcome.failure && report)
    report(outcome.failure);
  co_return outcome;
}

template <class T>
Task<Attempt<T>> attempt(Task<T> task, std::string context) {
  FailureReport report = [context = std::move(context)](const std::exception_ptr& failure) {
    log::error(context, failure);
  };
  co_return co_await attempt(std::move(task), std::move(report));
}

}  // namespace kovra::async
