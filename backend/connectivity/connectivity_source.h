#pragma once

// Whether the machine is online, as the window's page sees it (its online flag and its "online"
// and "offline" events). Whoever owns the page reports through setOnline; everything that acts
// differently offline reads isOnline or subscribes. Until the page has reported, the machine
// counts as online. Main loop only.

#include <functional>

#include "base/events/listeners.h"

namespace kovra::backend {

class ConnectivitySource {
 public:
  using Listener = std::function<void(bool online)>;

  ConnectivitySource() = default;
  ConnectivitySource(const ConnectivitySource&) = delete;
  ConnectivitySource& operator=(const ConnectivitySource&) = delete;

  bool isOnline() const { return online_; }

  // Records what the page reports. Listeners are told only when the state changes, so the page
  // may repeat itself (its first report, a duplicate event) without waking them.
  void setOnline(bool online);

  // `listener` is called with the new state after every change until the subscription ends.
  // Listeners may subscribe, unsubscribe or end the source while being told. Listening changes
  // nothing of the source, so readers holding it read-only may listen too.
  [[nodiscard]] events::Subscription subscribe(Listener listener) const;

 private:
  bool online_ = true;
  mutable events::Listeners<bool> listeners_;
};

}  // namespace kovra::backend
