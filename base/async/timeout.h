#pragma once

// withTimeout: waits for a step at most `limit`. When the limit passes first the
// step is abandoned, not cancelled: it keeps running and its late result is
// dropped. The caller gets a TimeoutError carrying `message`.

#include <stdexcept>
#include <string>

#include "base/async/detached.h"
#include "base/async/promise.h"
#include "base/async/task.h"
#include "base/async/timer.h"

namespace kovra::async {

class TimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <class T>
Task<T> withTimeout(Task<T> step, Milliseconds limit, std::string message) {
  Promise<T> outcome;
  detail::settleFrom(std::move(step), outcome);
  Timer limitTimer;
  if (!outcome.settled()) {
    limitTimer.startOnce(limit, [outcome, message = std::move(message)]() mutable {
      outcome.reject(std::make_exception_ptr(TimeoutError(message)));
    });
  }
  co_return co_await outcome;
}

}  // namespace kovra::async
