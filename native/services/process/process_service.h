#pragma once

// Ending and relaunching the application.

#include "native/services/service.h"

namespace kovra::native::services {

class ProcessService final : public Service {
 public:
  std::string_view name() const override { return "process"; }
  void registerCommands(bridge::CommandTable& commands) override;

  void exit(int status);
  // Starts this program anew with the arguments it was started with, then
  // ends this process. Throws BridgeError when the new process cannot start.
  void restart();
};

}  // namespace kovra::native::services
