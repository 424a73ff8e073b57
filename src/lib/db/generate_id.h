#pragma once

#include <string>

namespace kovra::db {

// A random version-4 UUID in canonical lower-case text, for new local rows.
// Thread-safe.
std::string generateId();

}  // namespace kovra::db
