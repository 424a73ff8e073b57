/*
 * Keeps listeners under rising ids, so notify calls them in order of subscription.
 */
#include "ui/stores/store_listeners.h"

#include "base/log/log.h"

namespace kovra::ui::stores {

Subscription StoreListeners::subscribe(Listener listener) {
  const auto id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  // A Subscription may outlive this object, so it checks the flag before touching listeners_.
  std::weak_ptr<bool> alive = alive_;
  return Subscription([this, alive, id] {
    if (auto living = alive.lock(); living && *living)
      listeners_.erase(id);
  });
}

void StoreListeners::notify(const std::string& logPrefix) const {
  // A copy, since a listener may change listeners_ mid-round: one removed is skipped below, one
  // added waits for the next notify.
  const auto current = listeners_;
  for (const auto& [id, listener] : current) {
    if (!listeners_.contains(id))
      continue;
    try {
      listener();
    } catch (...) {
      log::error(logPrefix + " store listener threw:", std::current_exception());
    }
  }
}

}  // namespace kovra::ui::stores
