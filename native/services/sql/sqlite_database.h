#pragma once

// One open SQLite file with a cache of prepared statements. Blocking and not
// thread-safe: the SQL service runs each database on its own worker thread.

#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "native/services/sql/sql_value.h"
#include "native/services/sql/sqlite_statement.h"

struct sqlite3;

namespace kovra::native::sql {

class SqliteDatabase {
 public:
  // Opens or creates the file and checks that it is a readable database.
  // Throws SqlError naming `address` and the cause.
  SqliteDatabase(const std::filesystem::path& file, std::string address);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  ExecuteResult execute(std::string_view query, const SqlValues& values);
  SqlRows select(std::string_view query, const SqlValues& values);
  // Runs a script of several statements without parameters.
  void executeScript(std::string_view script);

  const std::string& address() const { return address_; }
  sqlite3* handle() const { return db_.get(); }

 private:
  struct CloseDatabase {
    void operator()(sqlite3* db) const;
  };
  SqliteStatement& prepared(std::string_view query);

  std::string address_;
  // Declared before the statement cache so that statements finalize first.
  std::unique_ptr<sqlite3, CloseDatabase> db_;

  // Least recently used statements are finalized first.
  static constexpr std::size_t kStatementCacheSize = 64;
  std::list<std::string> recentQueries_;
  struct CachedStatement {
    std::unique_ptr<SqliteStatement> statement;
    std::list<std::string>::iterator recent;
  };
  std::unordered_map<std::string, CachedStatement> statements_;
};

}  // namespace kovra::native::sql
