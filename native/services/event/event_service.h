#pragma once

// The built-in event group: pages subscribe to native events and may emit
// their own to other windows' listeners.

#include "native/services/service.h"

namespace kovra::native::services {

class EventService final : public Service {
 public:
  std::string_view name() const override { return "event"; }
  void registerCommands(bridge::CommandTable& commands) override;
};

}  // namespace kovra::native::services
