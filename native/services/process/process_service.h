#pragma once

// Ending and relaunching the application.

#include <optional>
#include <string>
#include <vector>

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
  // Throws, leaving everything running, when the program cannot be started:
  // once the loop has ended nobody would see the failure.
  void restart();
  bool restartRequested() const { return restartRequested_; }

 private:
  bool restartRequested_ = false;
};

// Replaces this process with a new start of the same program, with the
// arguments of restartArguments. Returns only when that fails.
void restartProcess();

// Why `program` cannot be started with `arguments`, or nothing when it can.
std::optional<std::string> restartProblem(const std::string& program,
                                          const std::vector<std::string>& arguments);

}  // namespace kovra::native::services
