#pragma once

#include <string>

#include "base/random/random_uuid.h"

namespace kovra::db {

// A random version-4 UUID in canonical lower-case text, for new local rows.
// Thread-safe.
inline std::string generateId() {
  return random::randomUuid();
}

}  // namespace kovra::db
