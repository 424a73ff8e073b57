/*
 * Keeps subscriptions by id and routes emitted events to them, as a call for in-process listeners
 * and as a JSON message for page listeners. Both ways of subscribing store the entry first and
 * then call flushHeld, which sends waiting payloads back through emit. An emit that finds no
 * listener queues the payload if the event is marked held and otherwise drops it.
 */
#include "native/services/event/event_hub.h"

#include <algorithm>

namespace kovra::native::services {

EventHub::ListenerId EventHub::listenFromPage(const std::string& label, const std::string& event,
                                              std::int64_t pageHandler) {
  const ListenerId id = nextId_++;
  subscriptions_.emplace(id, Subscription{label, event, pageHandler, {}});
  flushHeld(event);
  return id;
}

EventHub::ListenerId EventHub::listen(const std::string& label, const std::string& event,
                                      Listener listener) {
  // The flush below can call the listener before the caller has received this id.
  const ListenerId id = nextId_++;
  subscriptions_.emplace(id, Subscription{label, event, 0, std::move(listener)});
  flushHeld(event);
  return id;
}

bool EventHub::unlisten(const std::string& label, ListenerId id) {
  auto found = subscriptions_.find(id);
  if (found == subscriptions_.end() || found->second.label != label)
    return false;
  subscriptions_.erase(found);
  return true;
}

void EventHub::emit(const std::string& event, const bridge::Json& payload,
                    const std::string* targetLabel) {
  // Listeners may subscribe or unsubscribe while being told: walk a copy.
  std::vector<Subscription> listeners;
  for (const auto& [id, subscription] : subscriptions_) {
    if (subscription.event == event && (!targetLabel || subscription.label == *targetLabel))
      listeners.push_back(subscription);
  }
  if (listeners.empty() && held_.contains(event)) {
    waiting_.emplace_back(event, payload);
    return;
  }
  for (const auto& subscription : listeners)
    deliver(subscription, payload);
}

void EventHub::windowClosed(const std::string& label) {
  std::erase_if(subscriptions_, [&](const auto& entry) { return entry.second.label == label; });
}

void EventHub::deliver(const Subscription& subscription, const bridge::Json& payload) {
  if (subscription.listener) {
    subscription.listener(payload);
    return;
  }
  bridge::Json message = {{"type", "event"},
                          {"event", subscription.event},
                          {"payload", payload},
                          {"handler", subscription.pageHandler}};
  shell_.postToPage(subscription.label, message.dump());
}

void EventHub::flushHeld(const std::string& event) {
  // Due payloads leave waiting_ before the first emit, because a listener may subscribe or emit
  // again and change that vector. With A1, B1, A2 waiting, a flush of A sends A1 then A2 and keeps
  // B1.
  std::vector<bridge::Json> due;
  std::erase_if(waiting_, [&](auto& entry) {
    if (entry.first != event)
      return false;
    due.push_back(std::move(entry.second));
    return true;
  });
  for (const auto& payload : due)
    emit(event, payload);
}

}  // namespace kovra::native::services
