#pragma once

// The engine's connectivity provider over the window's online flag: connected
// as the page says, internet reachability unknown.

#include <memory>

#include "src/lib/syncService/window_link.h"
#include "sync-engine/sync_engine_config.h"

namespace kovra::sync_service {

class WindowConnectivity final : public sync::ConnectivityProvider {
 public:
  explicit WindowConnectivity(std::shared_ptr<WindowLink> window) : window_(std::move(window)) {}

  async::Task<sync::ConnectivityState> fetch() override;
  Unsubscribe subscribe(Listener listener) override;

 private:
  std::shared_ptr<WindowLink> window_;
};

}  // namespace kovra::sync_service
