#pragma once

// A property every input must keep; a broken one ends the run with the input
// saved, as a crash would.

#include <cstdio>
#include <cstdlib>

namespace kovra::fuzz {

inline void check(bool holds, const char* fault) {
  if (holds)
    return;
  std::fprintf(stderr, "fuzz property broken: %s\n", fault);
  std::abort();
}

}  // namespace kovra::fuzz
