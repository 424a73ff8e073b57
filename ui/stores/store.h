#pragma once

// What every store of a window shares: its state and listeners, the user
// message of its last failure, and the means to drop what a request brings
// back after the store was reset or has gone. Loop thread only.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/errors/user_message.h"
#include "base/async/task.h"
#include "base/events/listeners.h"
#include "base/events/subscription.h"
#include "base/log/log.h"
#include "i18n/translator.h"

namespace kovra::ui::stores {

using events::Subscription;

// Taken when a request starts: the store that asked, as it was then.
struct StoreRequest {
  std::shared_ptr<bool> alive;
  std::uint64_t generation = 0;
};

// `State` holds `std::optional<std::string> error`.
template <typename State>
class Store {
 public:
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const State& state() const { return state_; }
  // `listener` runs after every change while the subscription lives.
  [[nodiscard]] Subscription subscribe(std::function<void()> listener) {
    return listeners_.subscribe(std::move(listener));
  }
  // Back to the initial state; whatever requests made before bring back is dropped.
  void reset() {
    ++generation_;
    forgetRequests();
    held_.clear();
    state_ = State{};
    changed();
  }

  // How a tracked read shows: always with its loading state, or, for a list
  // the store holds already, as a refresh in place (a scrolled list stays put).
  enum class Shown { Loading, InPlaceOnceHeld };

 protected:
  Store(std::string logPrefix, const i18n::Translator& translator)
      : translator_(translator), logPrefix_(std::move(logPrefix)) {}
  virtual ~Store() { *alive_ = false; }

  // What a store keeps about its requests beyond the state, cleared on reset.
  virtual void forgetRequests() {}

  StoreRequest request() const { return {alive_, generation_}; }
  // Whether the store that made `asked` still lives and has not been reset since.
  bool current(const StoreRequest& asked) const {
    return *asked.alive && asked.generation == generation_;
  }
  // Tells every listener; one that throws is logged and the others still run.
  void changed() {
    // The prefix is copied: a listener may end the store.
    listeners_.notifyEach([prefix = logPrefix_](std::exception_ptr failure) {
      log::error(prefix + " store listener threw:", failure);
    });
  }

  // Runs `work` with `flag` set (unless shown in place) and the error cleared.
  // Then, unless the store was reset or has gone meanwhile, clears the flag and
  // keeps the user message of a failure as the error. The failure is thrown on
  // either way.
  template <typename T>
  async::Task<T> tracked(bool State::*flag, async::Task<T> work, Shown shown = Shown::Loading);

  // A tracked read whose answer replaces `into`, unless the store was reset or
  // has gone meanwhile.
  template <typename T>
  async::Task<void> load(bool State::*flag, T State::*into, async::Task<T> reading,
                         Shown shown = Shown::Loading) {
    return tracked(flag, replace(into, std::move(reading)), shown);
  }

  State state_{};
  const i18n::Translator& translator_;

 private:
  template <typename T>
  async::Task<void> replace(T State::*into, async::Task<T> reading) {
    const StoreRequest asked = request();
    T value = co_await std::move(reading);
    if (current(asked))
      state_.*into = std::move(value);
  }

  bool holds(bool State::*flag) const {
    return std::find(held_.begin(), held_.end(), flag) != held_.end();
  }

  std::string logPrefix_;
  events::Listeners<> listeners_;
  std::vector<bool State::*> held_;  // the reads that have landed since the last reset
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

template <typename State>
template <typename T>
async::Task<T> Store<State>::tracked(bool State::*flag, async::Task<T> work, Shown shown) {
  const StoreRequest asked = request();
  if (shown == Shown::Loading || !holds(flag))
    state_.*flag = true;
  state_.error.reset();
  changed();

  std::exception_ptr failure;
  [[maybe_unused]] std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(work);
    } else {
      result = co_await std::move(work);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (current(asked)) {
    state_.*flag = false;
    if (failure)
      state_.error = backend::userMessage(failure, translator_);
    else if (!holds(flag))
      held_.push_back(flag);
    changed();
  }
  if (failure)
    std::rethrow_exception(failure);
  if constexpr (!std::is_void_v<T>)
    co_return std::move(*result);
}

}  // namespace kovra::ui::stores
