#pragma once

// Native events and who listens to them, per window. A page listener gets
// each event as a message {"type":"event","event":...,"payload":...,"handler":...};
// an in-process listener gets a call. Events marked held are kept while
// nobody listens and handed to the first listener, so an address that
// arrives before the interface subscribes is not lost.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "native/bridge/json.h"
#include "native/platform/window_shell.h"

namespace kovra::native::services {

// The event carrying addresses opened with the application's scheme.
inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

class EventHub {
 public:
  using Listener = std::function<void(const bridge::Json& payload)>;
  using ListenerId = std::uint64_t;

  explicit EventHub(platform::WindowShell& shell) : shell_(shell) {}
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  ListenerId listenFromPage(const std::string& label, const std::string& event,
                            std::int64_t pageHandler);
  ListenerId listen(const std::string& label, const std::string& event, Listener listener);
  // Only the window that subscribed can unsubscribe. Returns whether it did.
  bool unlisten(const std::string& label, ListenerId id);
  // To every listener of `event` in every window (or only in `targetLabel`).
  void emit(const std::string& event, const bridge::Json& payload,
            const std::string* targetLabel = nullptr);
  void holdWhileUnheard(std::string event) { held_.insert(std::move(event)); }
  void windowClosed(const std::string& label);

 private:
  struct Subscription {
    std::string label;
    std::string event;
    std::int64_t pageHandler = 0;
    Listener listener;  // empty for page listeners
  };
  void deliver(const Subscription& subscription, const bridge::Json& payload);
  void flushHeld(const std::string& event);

  platform::WindowShell& shell_;
  ListenerId nextId_ = 1;
  std::map<ListenerId, Subscription> subscriptions_;
  std::set<std::string> held_;
  std::vector<std::pair<std::string, bridge::Json>> waiting_;
};

}  // namespace kovra::native::services
