#include "src/lib/syncService/window_connectivity.h"

#include <memory>

namespace kovra::sync_service {

async::Task<sync::ConnectivityState> WindowConnectivity::fetch() {
  co_return sync::ConnectivityState{window_->connectivity().isOnline(), std::nullopt};
}

WindowConnectivity::Unsubscribe WindowConnectivity::subscribe(Listener listener) {
  auto subscription = std::make_shared<events::Subscription>(
      window_->connectivity().subscribe([listener = std::move(listener)](bool online) {
        listener(sync::ConnectivityState{online, std::nullopt});
      }));
  return [subscription] { subscription->cancel(); };
}

}  // namespace kovra::sync_service
