#pragma once

// Ending and relaunching the application.

#include "native/services/service.h"

namespace kovra::native::services {

class ProcessService final : public Service {
 public:
  std::string_view name() const override { return "process"; }
  void registerCommands(bridge::CommandTable& commands) override;

  void exit(int status);
  // Ends the event loop and asks for this program to be started anew, once
  // everything has shut down (so the new process finds the deep-link socket
  // and the database free). The new start replays no argument of this one.
  void restart();
  bool restartRequested() const { return restartRequested_; }

 private:
  bool restartRequested_ = false;
};

// Replaces this process with a new start of the same program, with the
// arguments of restartArguments. Returns only when that fails.
void restartProcess();

}  // namespace kovra::native::services
