#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kovra::db {

// The six push tables, parents before children.
inline constexpr std::array<std::string_view, 6> SYNC_TABLES = {
    "profiles", "professional_clients", "routines", "routine_days", "exercises", "exercise_sets"};

class InvalidSyncTableError : public std::invalid_argument {
 public:
  explicit InvalidSyncTableError(std::string_view table)
      : std::invalid_argument("Invalid sync table: " + std::string(table)) {}
};

// Throws InvalidSyncTableError unless `table` is one of SYNC_TABLES. Only a
// name that passed this check is ever placed into statement text.
void requireSyncTable(std::string_view table);

}  // namespace kovra::db
