#pragma once

// Desktop notifications. The desktop asks no permission of its own, so
// permission is always granted here.

#include <optional>

#include "native/services/service.h"

namespace kovra::native::services {

class NotificationService final : public Service {
 public:
  std::string_view name() const override { return "notification"; }
  void registerCommands(bridge::CommandTable& commands) override;
  std::vector<std::string> injectedScripts() const override;

  std::optional<bool> isPermissionGranted() const { return true; }
  std::string requestPermission() const { return "granted"; }
  // Throws BridgeError when the desktop refuses.
  void notify(const std::string& title, const std::string& body);
};

}  // namespace kovra::native::services
