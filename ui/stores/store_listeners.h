#pragma once

// The listeners of one store: views subscribe and re-render after each change.
// A listener may subscribe or unsubscribe others while being told. Loop thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/events/subscription.h"

namespace kovra::ui::stores {

using events::Subscription;

class StoreListeners {
 public:
  using Listener = std::function<void()>;

  StoreListeners() = default;
  ~StoreListeners() { *alive_ = false; }
  StoreListeners(const StoreListeners&) = delete;
  StoreListeners& operator=(const StoreListeners&) = delete;

  // `listener` runs after every change while the subscription lives.
  [[nodiscard]] Subscription subscribe(Listener listener);
  // Tells every listener; one that throws is logged under `logPrefix` and the others still run.
  void notify(const std::string& logPrefix) const;

 private:
  std::uint64_t nextId_ = 1;
  std::map<std::uint64_t, Listener> listeners_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::stores
