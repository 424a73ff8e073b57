#pragma once

// The updater service with its settings (endpoint list and public key).
// This build cannot update itself yet: its commands fail with a clear error.

#include "native/services/service.h"

namespace kovra::native::services {

class UpdaterService final : public Service {
 public:
  std::string_view name() const override { return "updater"; }
  void initialize(ServiceContext& context) override;
  void registerCommands(bridge::CommandTable& commands) override;

  const config::UpdaterSettings& settings() const { return settings_; }

 private:
  config::UpdaterSettings settings_;
};

inline constexpr std::string_view kUpdaterUnavailable =
    "the updater is not available in this build";

}  // namespace kovra::native::services
