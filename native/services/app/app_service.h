#pragma once

// The built-in app group: who this application is.

#include "native/services/service.h"

namespace kovra::native::services {

class AppService final : public Service {
 public:
  std::string_view name() const override { return "app"; }
  void registerCommands(bridge::CommandTable& commands) override;
};

}  // namespace kovra::native::services
