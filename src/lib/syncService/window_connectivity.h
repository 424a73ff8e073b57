#pragma once

// The engine's connectivity provider over the window's online flag: connected
// as the page says, internet reachability unknown.

#include "backend/connectivity/connectivity_source.h"
#include "sync-engine/sync_engine_config.h"

namespace kovra::sync_service {

class WindowConnectivity final : public sync::ConnectivityProvider {
 public:
  explicit WindowConnectivity(backend::ConnectivitySource& source) : source_(source) {}

  async::Task<sync::ConnectivityState> fetch() override;
  Unsubscribe subscribe(Listener listener) override;

 private:
  backend::ConnectivitySource& source_;
};

}  // namespace kovra::sync_service
