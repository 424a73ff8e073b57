#pragma once

// Whether the machine is online, as the window's page sees it (its online flag and its "online"
// and "offline" events). Whoever owns the page reports through setOnline; everything that acts
// differently offline reads isOnline or subscribes. Until the page has reported, the machine
// counts as online. Main loop only.

#include <cstdint>
#include <functional>
#include <memory>

namespace kovra::backend {

// Keeps a listener registered while alive. May outlive its source.
class ConnectivitySubscription {
 public:
  ConnectivitySubscription() = default;
  ~ConnectivitySubscription() { reset(); }
  ConnectivitySubscription(ConnectivitySubscription&& other) noexcept;
  ConnectivitySubscription& operator=(ConnectivitySubscription&& other) noexcept;
  ConnectivitySubscription(const ConnectivitySubscription&) = delete;
  ConnectivitySubscription& operator=(const ConnectivitySubscription&) = delete;

  // Unregisters the listener now.
  void reset();

 private:
  friend class ConnectivitySource;
  struct Registry;
  ConnectivitySubscription(std::weak_ptr<Registry> registry, std::uint64_t id)
      : registry_(std::move(registry)), id_(id) {}

  std::weak_ptr<Registry> registry_;
  std::uint64_t id_ = 0;
};

class ConnectivitySource {
 public:
  using Listener = std::function<void(bool online)>;

  ConnectivitySource();
  ConnectivitySource(const ConnectivitySource&) = delete;
  ConnectivitySource& operator=(const ConnectivitySource&) = delete;

  bool isOnline() const { return online_; }

  // Records what the page reports. Listeners are told only when the state changes, so the page
  // may repeat itself (its first report, a duplicate event) without waking them.
  void setOnline(bool online);

  // `listener` is called with the new state after every change until the subscription ends.
  // Listeners may subscribe, unsubscribe or end the source while being told.
  [[nodiscard]] ConnectivitySubscription subscribe(Listener listener);

 private:
  bool online_ = true;
  std::shared_ptr<ConnectivitySubscription::Registry> listeners_;
};

}  // namespace kovra::backend
