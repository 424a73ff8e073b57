#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kovra::native::sql {

enum class MigrationKind { Up };

// One numbered change of a database's schema. Applied versions are never edited.
struct Migration {
  std::int64_t version;
  std::string description;
  std::string_view sql;
  MigrationKind kind = MigrationKind::Up;
};

}  // namespace kovra::native::sql
