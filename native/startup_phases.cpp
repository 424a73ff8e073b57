/*
 * Prints how long after construction a start-up milestone was reached, if reporting is on.
 */
#include "native/startup_phases.h"

#include <cstdio>

namespace kovra::native {

void StartupPhases::mark(std::string_view phase) const {
  if (!reported_)
    return;
  const double elapsed =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began_).count();
  // The precision bounds the output because a string_view need not end in a null.
  std::printf("startup-phase %.*s: %.1f ms\n", static_cast<int>(phase.size()), phase.data(),
              elapsed);
  std::fflush(stdout);
}

}  // namespace kovra::native
