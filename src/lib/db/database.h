#pragma once

// The handle on the local mirror, one per window's interface. It opens
// "sqlite:vantelo.db" through the SQL service on first use and every later
// caller shares that open, pending or settled. A failed open is kept: every
// later statement fails with the same error and nothing retries it.
// A failing statement throws QueryError.
// Loop thread only; statements run one at a time in the service.

#include <optional>
#include <string>

#include "base/async/promise.h"
#include "base/async/task.h"
#include "native/identity.h"
#include "native/services/sql/sql_api.h"
#include "src/lib/db/column_value.h"

namespace kovra::db {

using native::sql::ExecuteResult;
using native::sql::SqlRow;
using native::sql::SqlRows;

// One SQL statement with its "?" parameters, in order.
struct Statement {
  std::string sql;
  native::sql::SqlValues params;
};

// Parameters for a statement, each converted as the mirror stores it.
// (A braced list of values inside a co_await expression does not compile with
// GCC 12, so statements are built through functions like this one.)
template <class... Params>
native::sql::SqlValues bindValues(const Params&... params) {
  native::sql::SqlValues values;
  values.reserve(sizeof...(params));
  (values.push_back(toSql(params)), ...);
  return values;
}

class Database {
 public:
  explicit Database(native::sql::SqlApi& sql,
                    std::string address = std::string(native::kDatabaseAddress));
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Completes once the database is open and migrated; throws the open's failure.
  async::Task<void> getDatabase();
  // One statement through the service's execute operation.
  async::Task<ExecuteResult> execute(Statement statement);
  // The statements in order, in one transaction: all take effect or, when one
  // fails (QueryError), none.
  async::Task<void> executeAll(std::vector<Statement> statements);
  // One statement through the service's select operation.
  async::Task<SqlRows> select(Statement statement);

  // The same, with the parameters given in order: execute("... WHERE id = ?", id).
  template <class... Params>
  async::Task<ExecuteResult> execute(std::string sql, const Params&... params) {
    return execute(Statement{std::move(sql), bindValues(params...)});
  }
  template <class... Params>
  async::Task<SqlRows> select(std::string sql, const Params&... params) {
    return select(Statement{std::move(sql), bindValues(params...)});
  }

  const std::string& address() const { return address_; }
  // The service the statements go to.
  native::sql::SqlApi& sqlApi() const { return sql_; }

 private:
  async::Task<void> open();

  native::sql::SqlApi& sql_;
  std::string address_;
  std::optional<async::Promise<void>> opened_;
};

}  // namespace kovra::db
