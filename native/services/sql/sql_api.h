#pragma once

// What callers may ask of the native SQL service. The service implements it
// directly; the bridge facade implements it with the caller's capability check.
// Every call must be made on the loop thread; results resume there.

#include <optional>
#include <string>
#include <vector>

#include "base/async/task.h"
#include "native/services/sql/sql_value.h"

namespace kovra::native::sql {

struct SqlStatement {
  std::string query;
  SqlValues values;
};

class SqlApi {
 public:
  virtual ~SqlApi() = default;

  // Opens (or creates) the database named "sqlite:<file>", applying pending
  // migrations first. Returns `db` unchanged. Throws SqlError on failure.
  virtual async::Task<std::string> load(std::string db) = 0;
  // Runs one statement with "?" parameters bound to `values`.
  virtual async::Task<ExecuteResult> execute(std::string db, std::string query,
                                             SqlValues values) = 0;
  // Runs the statements in order in one transaction: all of them take effect,
  // or (when one fails, which throws) none.
  virtual async::Task<std::vector<ExecuteResult>> executeAll(
      std::string db, std::vector<SqlStatement> statements) = 0;
  // Runs one statement and returns its rows.
  virtual async::Task<SqlRows> select(std::string db, std::string query, SqlValues values) = 0;
  // Closes one database, or all when `db` is empty. Returns whether anything was open.
  virtual async::Task<bool> close(std::optional<std::string> db) = 0;
};

}  // namespace kovra::native::sql
