#include "backend/connectivity/connectivity_source.h"

#include <utility>

namespace kovra::backend {

void ConnectivitySource::setOnline(bool online) {
  if (online == online_)
    return;
  online_ = online;
  // A listener that reports a newer state has it told to everyone still registered.
  listeners_.notifyLatest(online);
}

events::Subscription ConnectivitySource::subscribe(Listener listener) const {
  return listeners_.subscribe(std::move(listener));
}

}  // namespace kovra::backend
