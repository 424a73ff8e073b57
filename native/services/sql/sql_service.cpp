/*
 * Keeps one open SQLite connection per address and hands its work to that connection's worker. An
 * address being loaded sits in opening_ until the worker has opened and migrated the file, then
 * moves to open_, where the statement calls look it up. The maps have no lock because they are
 * touched on the loop thread alone; jobs on a worker use copies and a shared database pointer
 * instead.
 */
#include "native/services/sql/sql_service.h"

#include "base/async/offload.h"
#include "base/files/private_files.h"
#include "native/services/sql/database_address.h"
#include "native/services/sql/migration_runner.h"
#include "native/services/sql/sql_error.h"
#include "native/services/sql/sqlite_database.h"
#include "native/services/sql/sqlite_transaction.h"

namespace kovra::native::sql {

struct SqlService::Connection {
  // Jobs hold the database too, so it outlives any statement still queued;
  // the worker is declared last so that it is joined first.
  std::shared_ptr<SqliteDatabase> database;
  // One thread means jobs on a connection do not overlap, so another call's statement cannot land
  // inside an executeAll transaction.
  async::WorkerPool worker{1, "kovra-sql"};
};

SqlService::SqlService(std::filesystem::path directory) : directory_(std::move(directory)) {}

// Defined here because destroying the unique_ptr<Connection> entries needs the complete type.
SqlService::~SqlService() = default;

void SqlService::addMigrations(std::string db, std::vector<Migration> migrations) {
  // Replaces any list registered earlier for the same address. Lists are read when a file is
  // really opened, so a change made while it is open waits for a close and a new load.
  migrations_[std::move(db)] = std::move(migrations);
}

async::Task<std::string> SqlService::load(std::string db) {
  if (open_.contains(db))
    co_return db;
  if (auto pending = opening_.find(db); pending != opening_.end()) {
    // Copied because the first load erases the map entry before it settles the promise, which
    // would leave the iterator dangling.
    async::Promise<void> shared = pending->second;
    co_await shared;
    co_return db;
  }

  async::Promise<void> opened;
  // Entered before the first suspension, so a load arriving while the worker is busy finds it.
  opening_.emplace(db, opened);
  try {
    // Inside the try, so that an address that cannot be resolved also rejects the shared promise.
    const std::filesystem::path file = resolveDatabaseAddress(db, directory_);
    std::vector<Migration> migrations;
    if (auto registered = migrations_.find(db); registered != migrations_.end()) {
      migrations = registered->second;
    }
    auto connection = std::make_unique<Connection>();
    // Captures copies, so the job touches no member of the service from the worker thread.
    auto openAndMigrate = [file, db, directory = directory_, migrations] {
      try {
        files::createPrivateDirectory(directory);
      } catch (const std::filesystem::filesystem_error& e) {
        throw SqlError("error opening database " + db + ": " + e.what());
      }
      auto database = std::make_shared<SqliteDatabase>(file, db);
      // Runs before the handle is given out, so no statement can reach a database whose migrations
      // are unfinished.
      applyMigrations(*database, migrations);
      return database;
    };
    connection->database = co_await async::offload(connection->worker, std::move(openAndMigrate));
    open_.emplace(db, std::move(connection));
  } catch (...) {
    // Erased before the promise settles, so that a waiter that tries again starts a new open
    // instead of meeting this failed one.
    opening_.erase(db);
    opened.reject(std::current_exception());
    throw;
  }
  opening_.erase(db);
  opened.resolve();
  co_return db;
}

// The reference is valid until close erases the entry.
SqlService::Connection& SqlService::connectionFor(const std::string& db) {
  auto found = open_.find(db);
  if (found == open_.end())
    throw SqlError("database " + db + " is not loaded");
  return *found->second;
}

async::Task<ExecuteResult> SqlService::execute(std::string db, std::string query,
                                               SqlValues values) {
  Connection& connection = connectionFor(db);
  auto run = [database = connection.database, query = std::move(query),
              values = std::move(values)] { return database->execute(query, values); };
  co_return co_await async::offload(connection.worker, std::move(run));
}

async::Task<std::vector<ExecuteResult>> SqlService::executeAll(
    std::string db, std::vector<SqlStatement> statements) {
  Connection& connection = connectionFor(db);
  auto run = [database = connection.database, statements = std::move(statements)] {
    std::vector<ExecuteResult> results;
    results.reserve(statements.size());
    SqliteTransaction transaction(*database);
    for (const auto& statement : statements)
      results.push_back(database->execute(statement.query, statement.values));
    // Reached when every statement has succeeded; a throw in the loop leaves without committing.
    transaction.commit();
    return results;
  };
  co_return co_await async::offload(connection.worker, std::move(run));
}

async::Task<SqlRows> SqlService::select(std::string db, std::string query, SqlValues values) {
  Connection& connection = connectionFor(db);
  auto run = [database = connection.database, query = std::move(query),
              values = std::move(values)] { return database->select(query, values); };
  co_return co_await async::offload(connection.worker, std::move(run));
}

async::Task<bool> SqlService::close(std::optional<std::string> db) {
  if (!db) {
    const bool any = !open_.empty();
    open_.clear();
    co_return any;
  }
  // The registered migrations stay, so a later load opens the file and checks them again.
  co_return open_.erase(*db) > 0;
}

}  // namespace kovra::native::sql
