#pragma once

#include <stdexcept>
#include <string>

namespace kovra::native::sql {

// A failure of the SQL service: opening, migrating or running a statement.
// The message names the database and SQLite's own reason.
class SqlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kovra::native::sql
