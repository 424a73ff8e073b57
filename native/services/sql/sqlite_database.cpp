#include "native/services/sql/sqlite_database.h"

#include <sqlite3.h>

#include "base/files/private_files.h"
#include "native/services/sql/sql_error.h"

namespace kovra::native::sql {

void SqliteDatabase::CloseDatabase::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, std::string address)
    : address_(std::move(address)) {
  // The mirror holds a trainer's clients: the owner's alone. SQLite gives the
  // -wal and -shm files it creates the database file's mode.
  try {
    files::createPrivateFile(file);
    for (const char* companion : {"-wal", "-shm"})
      files::restrictToOwner(file.string() + companion);
  } catch (const std::filesystem::filesystem_error& e) {
    throw SqlError("error opening database " + address_ + " (" + file.string() + "): " + e.what());
  }
  sqlite3* opened = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &opened,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  db_.reset(opened);
  if (rc != SQLITE_OK) {
    const std::string reason = opened ? sqlite3_errmsg(opened) : sqlite3_errstr(rc);
    throw SqlError("error opening database " + address_ + " (" + file.string() + "): " + reason);
  }
  // Another process may hold the file briefly; wait rather than fail at once.
  sqlite3_busy_timeout(opened, 5000);
  try {
    // Reading the journal mode is the first real read of the file, so a corrupt
    // or foreign file fails here, at open, rather than at some later query.
    // WAL keeps each small write cheap for the one-statement-at-a-time data layer.
    // Deleted rows are overwritten, so that a wiped mirror keeps no readable rows.
    executeScript(
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA secure_delete = ON;");
  } catch (const SqlError& e) {
    throw SqlError("error opening database " + address_ + " (" + file.string() + "): " + e.what());
  }
}

SqliteDatabase::~SqliteDatabase() = default;

SqliteStatement& SqliteDatabase::prepared(std::string_view query) {
  const std::string key(query);
  if (auto found = statements_.find(key); found != statements_.end()) {
    recentQueries_.splice(recentQueries_.begin(), recentQueries_, found->second.recent);
    return *found->second.statement;
  }
  auto statement = std::make_unique<SqliteStatement>(db_.get(), query);
  if (statements_.size() >= kStatementCacheSize) {
    statements_.erase(recentQueries_.back());
    recentQueries_.pop_back();
  }
  recentQueries_.push_front(key);
  auto& entry = statements_[key];
  entry.statement = std::move(statement);
  entry.recent = recentQueries_.begin();
  return *entry.statement;
}

ExecuteResult SqliteDatabase::execute(std::string_view query, const SqlValues& values) {
  SqliteStatement& statement = prepared(query);
  statement.bindAll(values);
  while (statement.step()) {
  }
  return ExecuteResult{sqlite3_changes64(db_.get()), sqlite3_last_insert_rowid(db_.get())};
}

SqlRows SqliteDatabase::select(std::string_view query, const SqlValues& values) {
  SqliteStatement& statement = prepared(query);
  statement.bindAll(values);
  SqlRows rows;
  std::shared_ptr<std::vector<std::string>> columns;
  while (statement.step()) {
    const int count = statement.columnCount();
    if (!columns) {
      columns = std::make_shared<std::vector<std::string>>();
      for (int i = 0; i < count; ++i)
        columns->push_back(statement.columnName(i));
    }
    std::vector<SqlValue> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
      values.push_back(statement.column(i));
    rows.emplace_back(columns, std::move(values));
  }
  return rows;
}

void SqliteDatabase::executeScript(std::string_view script) {
  const std::string text(script);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &error);
  const std::unique_ptr<char, void (*)(void*)> ownedError(error, sqlite3_free);
  if (rc != SQLITE_OK)
    throw SqlError(error ? error : sqlite3_errmsg(db_.get()));
}

}  // namespace kovra::native::sql
