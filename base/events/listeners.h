#pragma once

// The listeners of one source of changes, each kept registered by the
// Subscription its subscribe returned. Subscriptions may outlive the source.
// While being told, a listener may subscribe or unsubscribe others, or end
// the source: only those still registered when their turn comes are called.
// One thread only.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/events/subscription.h"

namespace kovra::events {

template <class... Args>
class Listeners {
 public:
  using Listener = std::function<void(Args...)>;

  Listeners() = default;
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  // `listener` is called on every notify until the subscription ends.
  [[nodiscard]] Subscription subscribe(Listener listener) {
    const std::uint64_t id = state_->nextId++;
    state_->entries.push_back({id, std::make_shared<Listener>(std::move(listener))});
    return Subscription([weak = std::weak_ptr<State>(state_), id] {
      if (auto state = weak.lock()) {
        std::erase_if(state->entries, [id](const Entry& entry) { return entry.id == id; });
      }
    });
  }

  // Tells every listener.
  void notify(const Args&... args) const { tell(false, nullptr, args...); }

  // Tells every listener unless one of them notifies anew: the newer news
  // then reaches everyone still registered, and the older stops.
  void notifyLatest(const Args&... args) const { tell(true, nullptr, args...); }

  // Tells every listener; what one throws goes to `threw`, and the others are
  // still told.
  void notifyEach(const std::function<void(std::exception_ptr)>& threw, const Args&... args) const {
    tell(false, &threw, args...);
  }

  bool empty() const { return state_->entries.empty(); }

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Listener> listener;
  };
  struct State {
    bool contains(std::uint64_t id) const {
      return std::any_of(entries.begin(), entries.end(),
                         [id](const Entry& entry) { return entry.id == id; });
    }
    std::uint64_t nextId = 1;
    std::vector<Entry> entries;
    std::uint64_t rounds = 0;
  };

  void tell(bool stopWhenSuperseded, const std::function<void(std::exception_ptr)>* threw,
            const Args&... args) const {
    // Held here too, in case a listener ends the source.
    const std::shared_ptr<State> state = state_;
    const std::uint64_t round = ++state->rounds;
    const std::vector<Entry> toTell = state->entries;
    for (const auto& entry : toTell) {
      if (stopWhenSuperseded && state->rounds != round)
        return;
      if (!state->contains(entry.id))
        continue;
      if (!threw) {
        (*entry.listener)(args...);
        continue;
      }
      try {
        (*entry.listener)(args...);
      } catch (...) {
        (*threw)(std::current_exception());
      }
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kovra::events
