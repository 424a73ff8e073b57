#pragma once

// One prepared SQLite statement, finalized when destroyed. Not thread-safe:
// it belongs to the thread that runs its database.

#include <string>
#include <string_view>

#include "native/services/sql/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kovra::native::sql {

class SqliteStatement {
 public:
  // Prepares exactly one statement; trailing text other than white space,
  // comments and semicolons is refused. Throws SqlError.
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Resets the statement and binds `values` to its parameters in order; the
  // count must match the statement's parameters.
  void bindAll(const SqlValues& values);
  // Advances; true when a row is ready. Throws SqlError.
  bool step();
  int columnCount() const;
  std::string columnName(int index) const;
  SqlValue column(int index) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace kovra::native::sql
