#include "ui/session/abort_signal.h"

#include <vector>

namespace kovra::ui::session {

Subscription AbortSignal::onAbort(std::function<void()> handler) {
  if (state_->aborted)
    return {};
  const auto id = state_->nextId++;
  state_->handlers.emplace(id, std::move(handler));
  std::weak_ptr<State> weak = state_;
  return Subscription([weak, id] {
    if (auto state = weak.lock())
      state->handlers.erase(id);
  });
}

void AbortController::abort() {
  if (state_->aborted)
    return;
  state_->aborted = true;
  // A handler may end other subscriptions (an attempt cleans up as it returns),
  // so each one is looked up again just before it runs.
  std::vector<std::uint64_t> ids;
  for (const auto& [id, handler] : state_->handlers)
    ids.push_back(id);
  const auto state = state_;
  for (const auto id : ids) {
    const auto found = state->handlers.find(id);
    if (found == state->handlers.end())
      continue;
    auto handler = std::move(found->second);
    state->handlers.erase(found);
    handler();
  }
}

}  // namespace kovra::ui::session
