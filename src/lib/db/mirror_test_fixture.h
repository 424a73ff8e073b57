/*
 * Supplies the database environment that the data layer's tests derive from. Calls made through
 * db_ pass through RecordingSql and on to the real service, while the raw SQL helpers talk to the
 * service directly, so a test's own checks do not show up among the recorded statements. A test
 * that needs the migrated tables calls bootstrap first, usually from SetUp.
 */
#pragma once

// A real mirror in a temporary directory, migrated like the application's,
// with a recording of every statement the data layer sends and of every log
// line. Tests drive it with the virtual clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/async/block_on.h"
#include "base/async/virtual_clock.h"
#include "base/log/log.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/column_value.h"
#include "src/lib/db/database.h"
#include "src/lib/db/database_bootstrap.h"
#include "tests/support/temp_directory.h"

namespace kovra::db {

// Forwards to the real service and remembers each statement's text.
class RecordingSql final : public native::sql::SqlApi {
 public:
  // Keeps a reference, so the wrapped service must outlive this object.
  explicit RecordingSql(native::sql::SqlApi& inner) : inner_(inner) {}

  async::Task<std::string> load(std::string db) override {
    ++loads;
    return inner_.load(std::move(db));
  }
  async::Task<ExecuteResult> execute(std::string db, std::string query, SqlValues values) override {
    // Recorded before the query is moved on, so a statement that then fails is recorded too.
    statements.push_back(query);
    return inner_.execute(std::move(db), std::move(query), std::move(values));
  }
  // A batch adds one entry per statement but counts as a single transaction.
  async::Task<std::vector<ExecuteResult>> executeAll(
      std::string db, std::vector<native::sql::SqlStatement> batch) override {
    for (const auto& statement : batch)
      statements.push_back(statement.query);
    ++transactions;
    return inner_.executeAll(std::move(db), std::move(batch));
  }
  async::Task<SqlRows> select(std::string db, std::string query, SqlValues values) override {
    statements.push_back(query);
    return inner_.select(std::move(db), std::move(query), std::move(values));
  }
  async::Task<bool> close(std::optional<std::string> db) override {
    return inner_.close(std::move(db));
  }

  std::vector<std::string> statements;
  int loads = 0;
  int transactions = 0;

 private:
  native::sql::SqlApi& inner_;
};

class MirrorTest : public ::testing::Test {
 protected:
  // Migrations are registered before anything loads the database, under the same name the helpers
  // below pass to load.
  MirrorTest() { service_.addMigrations("sqlite:vantelo.db", native::migrationList()); }

  template <class T>
  T run(async::Task<T> task) {
    return async::blockOn(std::move(task));
  }

  bool bootstrap() { return run(bootstrap_.initializeDatabase()); }

  // Loads the database itself, so a test can use it without having opened the database through
  // db_.
  void exec(std::string sql, SqlValues values = {}) {
    run(service_.load("sqlite:vantelo.db"));
    run(service_.execute("sqlite:vantelo.db", std::move(sql), std::move(values)));
  }
  SqlRows rows(std::string sql, SqlValues values = {}) {
    run(service_.load("sqlite:vantelo.db"));
    return run(service_.select("sqlite:vantelo.db", std::move(sql), std::move(values)));
  }
  // Reads the first column of the first row, which suits queries that yield one number.
  std::int64_t count(std::string sql, SqlValues values = {}) {
    return fromSql<std::int64_t>(rows(std::move(sql), std::move(values)).at(0).at(0));
  }
  std::vector<std::string> column(std::string sql, SqlValues values = {}) {
    std::vector<std::string> out;
    for (const auto& row : rows(std::move(sql), std::move(values))) {
      out.push_back(fromSql<std::string>(row.at(0)));
    }
    return out;
  }
  // Compares only the start of a line, so tests need not fix the error text that follows.
  bool logged(std::string_view prefix) const {
    for (const auto& line : logLines_) {
      if (line.starts_with(prefix))
        return true;
    }
    return false;
  }

  // The declaration order matters, since members are built from top to bottom and destroyed in
  // reverse. The directory must exist before the service that works inside it, logLines_ before
  // the sink that writes to it, and service_, sql_, db_ and bootstrap_ each depend on the one
  // before.
  testing::TempDirectory dir_;
  async::VirtualClock clock_;
  async::ScopedScheduler useClock_{clock_};
  std::vector<std::string> logLines_;
  log::ScopedSink sink_{
      [this](log::Level, std::string_view line) { logLines_.emplace_back(line); }};
  native::sql::SqlService service_{dir_.path() / "config"};
  RecordingSql sql_{service_};
  Database db_{sql_};
  DatabaseBootstrap bootstrap_{db_};
};

}  // namespace kovra::db
