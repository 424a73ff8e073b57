#include "backend/connectivity/connectivity_source.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kovra::backend {

struct ConnectivitySubscription::Registry {
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<ConnectivitySource::Listener> listener;
  };

  bool contains(std::uint64_t id) const {
    return std::any_of(entries.begin(), entries.end(),
                       [id](const Entry& entry) { return entry.id == id; });
  }

  std::uint64_t nextId = 1;
  std::vector<Entry> entries;
  // Counts state changes, so that telling an older state stops once a newer one was told.
  std::uint64_t changes = 0;
};

ConnectivitySubscription::ConnectivitySubscription(ConnectivitySubscription&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

ConnectivitySubscription& ConnectivitySubscription::operator=(
    ConnectivitySubscription&& other) noexcept {
  if (this != &other) {
    reset();
    registry_ = std::move(other.registry_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void ConnectivitySubscription::reset() {
  if (auto registry = registry_.lock()) {
    std::erase_if(registry->entries,
                  [this](const Registry::Entry& entry) { return entry.id == id_; });
  }
  registry_.reset();
  id_ = 0;
}

ConnectivitySource::ConnectivitySource()
    : listeners_(std::make_shared<ConnectivitySubscription::Registry>()) {}

void ConnectivitySource::setOnline(bool online) {
  if (online == online_)
    return;
  online_ = online;
  // Held here too, in case a listener ends this source.
  const auto registry = listeners_;
  const std::uint64_t change = ++registry->changes;
  const std::vector<ConnectivitySubscription::Registry::Entry> toTell = registry->entries;
  for (const auto& entry : toTell) {
    // A listener that reported a newer state has had it told to everyone still registered.
    if (registry->changes != change)
      return;
    if (registry->contains(entry.id))
      (*entry.listener)(online);
  }
}

ConnectivitySubscription ConnectivitySource::subscribe(Listener listener) {
  std::uint64_t id = listeners_->nextId++;
  listeners_->entries.push_back({id, std::make_shared<Listener>(std::move(listener))});
  return ConnectivitySubscription(listeners_, id);
}

}  // namespace kovra::backend
