#pragma once

#include <string>

namespace kovra::random {

// A random version-4 UUID in canonical lower-case text. Thread-safe.
std::string randomUuid();

}  // namespace kovra::random
