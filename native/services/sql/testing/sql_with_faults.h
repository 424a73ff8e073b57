#pragma once

// The SQL service with a fault switch for tests: selects whose text holds a
// given fragment fail as SQLite's own failures do; everything else goes
// through unchanged.

#include <string>
#include <utility>
#include <vector>

#include "native/services/sql/sql_api.h"
#include "native/services/sql/sql_error.h"

namespace kovra::native::sql::testing {

class SqlWithFaults final : public SqlApi {
 public:
  explicit SqlWithFaults(SqlApi& inner) : inner_(inner) {}

  // From now on, a select whose text contains `fragment` throws SqlError.
  void failSelectsContaining(std::string fragment) { failing_.push_back(std::move(fragment)); }

  async::Task<std::string> load(std::string db) override { return inner_.load(std::move(db)); }
  async::Task<ExecuteResult> execute(std::string db, std::string query, SqlValues values) override {
    return inner_.execute(std::move(db), std::move(query), std::move(values));
  }
  async::Task<std::vector<ExecuteResult>> executeAll(std::string db,
                                                     std::vector<SqlStatement> batch) override {
    return inner_.executeAll(std::move(db), std::move(batch));
  }
  async::Task<SqlRows> select(std::string db, std::string query, SqlValues values) override {
    for (const auto& fragment : failing_) {
      if (query.find(fragment) != std::string::npos)
        return failed(db);
    }
    return inner_.select(std::move(db), std::move(query), std::move(values));
  }
  async::Task<bool> close(std::optional<std::string> db) override {
    return inner_.close(std::move(db));
  }

 private:
  static async::Task<SqlRows> failed(std::string db) {
    throw SqlError(db + ": disk I/O error (injected)");
    co_return {};
  }

  SqlApi& inner_;
  std::vector<std::string> failing_;
};

}  // namespace kovra::native::sql::testing
