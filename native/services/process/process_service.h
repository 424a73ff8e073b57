#pragma once

// Ending and relaunching the application.

#include "native/services/service.h"

namespace kovra::native::services {

class ProcessService final : public Service {
 public:
  std::string_view name() const override { return "process"; }
  void registerCommands(bridge::CommandTable& commands) override;

  void exit(int status);
  // Ends the event loop and asks for this program to be started anew with the
  // arguments it was started with, once everything has shut down (so the new
  // process finds the deep-link socket and the database free).
  void restart();
  bool restartRequested() const { return restartRequested_; }

 private:
  bool restartRequested_ = false;
};

// Replaces this process with a new start of the same program and arguments.
// Returns only when that fails.
void restartProcess();

}  // namespace kovra::native::services
