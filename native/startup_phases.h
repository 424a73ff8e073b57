#pragma once

// Start-up milestones for the start-up benchmark: with --report-first-render
// each one prints "startup-phase <name>: <ms>" (time since `run` began) so
// that the benchmark can tell where the time to the first render goes.

#include <chrono>
#include <string_view>

namespace kovra::native {

class StartupPhases {
 public:
  explicit StartupPhases(bool reported) : reported_(reported) {}

  void mark(std::string_view phase) const;

 private:
  bool reported_;
  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

}  // namespace kovra::native
