#pragma once

// Promise<T>: a completion that several callers await, like a JavaScript
// promise. Copies share one state. The first resolve() or reject() settles it;
// later ones are ignored. Awaiters waiting at that moment are resumed in the
// order they started waiting, inside the settling call; an awaiter arriving
// after settlement continues at once. A waiting coroutine that is destroyed
// stops waiting. Loop thread only.

#include <algorithm>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace kovra::async {

template <class T = void>
class Promise {
  using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

  struct Waiter;
  struct State {
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<Waiter*> waiters;
    bool settled() const { return value.has_value() || error; }
  };

  struct Waiter {
    std::shared_ptr<State> state;
    std::coroutine_handle<> handle;
    bool waiting = false;

    Waiter(std::shared_ptr<State> s) : state(std::move(s)) {}
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    ~Waiter() {
      if (waiting)
        std::erase(state->waiters, this);
    }

    bool await_ready() const noexcept { return state->settled(); }
    void await_suspend(std::coroutine_handle<> awaiting) {
      handle = awaiting;
      waiting = true;
      state->waiters.push_back(this);
    }
    T await_resume() const {
      if (state->error)
        std::rethrow_exception(state->error);
      if constexpr (!std::is_void_v<T>)
        return *state->value;
    }
  };

 public:
  Promise() : state_(std::make_shared<State>()) {}

  bool settled() const { return state_->settled(); }

  template <class U = T>
  requires(!std::is_void_v<U>) bool resolve(U value) {
    if (settled())
      return false;
    state_->value.emplace(std::move(value));
    wakeWaiters();
    return true;
  }

  bool resolve() requires std::is_void_v<T> {
    if (settled())
      return false;
    state_->value.emplace(true);
    wakeWaiters();
    return true;
  }

  bool reject(std::exception_ptr error) {
    if (settled())
      return false;
    state_->error =
        error ? std::move(error) : std::make_exception_ptr(std::runtime_error("rejected"));
    wakeWaiters();
    return true;
  }

  // The outcome of a settled promise: its value, or its failure rethrown.
  T result() const {
    if (!settled())
      throw std::logic_error("promise not settled");
    if (state_->error)
      std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>)
      return *state_->value;
  }

  // Awaiting yields a copy of the value (every awaiter gets its own) or rethrows the failure.
  Waiter operator co_await() const { return Waiter(state_); }

 private:
  void wakeWaiters() {
    // A resumed waiter may destroy another waiter's coroutine, which removes
    // it from the list; so take them one at a time from the live list.
    auto state = state_;
    while (!state->waiters.empty()) {
      Waiter* next = state->waiters.front();
      state->waiters.erase(state->waiters.begin());
      next->waiting = false;
      next->handle.resume();
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace kovra::async
