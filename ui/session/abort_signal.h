#pragma once

// An abort controller and the signal it hands out, after the web platform's:
// aborting fires once, calling every handler registered at that moment in
// registration order; a handler registered afterwards is never called, so
// check aborted() after registering. Copies of a signal share one state.
// Loop thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "ui/session/subscription.h"

namespace kovra::ui::session {

class AbortSignal {
 public:
  bool aborted() const { return state_->aborted; }
  // `handler` runs when the signal fires, unless the subscription ended first.
  [[nodiscard]] Subscription onAbort(std::function<void()> handler);

 private:
  friend class AbortController;
  struct State {
    bool aborted = false;
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> handlers;
  };
  explicit AbortSignal(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class AbortController {
 public:
  AbortController() : state_(std::make_shared<AbortSignal::State>()) {}

  AbortSignal signal() const { return AbortSignal(state_); }
  // Fires the signal; later calls do nothing.
  void abort();

 private:
  std::shared_ptr<AbortSignal::State> state_;
};

}  // namespace kovra::ui::session
