/*
 * Brings a database's schema up to date and records what ran. applyMigrations creates the
 * bookkeeping table, loads the recorded checksums, compares them with the given scripts, then runs
 * the unrecorded ones in ascending version order. A new script shares a transaction with its
 * bookkeeping row, and a guard keeps the script from ending that transaction itself. A failing
 * script surfaces as SqlError naming the database and the migration.
 */
#include "native/services/sql/migration_runner.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "native/services/sql/sql_error.h"
#include "native/services/sql/sqlite_transaction.h"

namespace kovra::native::sql {
namespace {

constexpr std::string_view kCreateBookkeeping =
    "CREATE TABLE IF NOT EXISTS _kovra_migrations ("
    " version INTEGER PRIMARY KEY,"
    " description TEXT NOT NULL,"
    " checksum TEXT NOT NULL,"
    " installed_at INTEGER NOT NULL)";

std::string label(const Migration& migration) {
  return "migration " + std::to_string(migration.version) + " (" + migration.description + ")";
}

// While alive, refuses every statement that would begin, end or roll back a
// transaction: the runner owns the one each migration runs in, and a script
// that ended it would leave its version recorded outside any transaction.
class TransactionControlRefused {
 public:
  // SQLite consults the authorizer while compiling a statement and keeps the raw this pointer, so
  // the object must stay at one address.
  explicit TransactionControlRefused(SqliteDatabase& db) : handle_(db.handle()) {
    sqlite3_set_authorizer(handle_, &TransactionControlRefused::authorize, this);
  }
  ~TransactionControlRefused() { sqlite3_set_authorizer(handle_, nullptr, nullptr); }
  TransactionControlRefused(const TransactionControlRefused&) = delete;
  TransactionControlRefused& operator=(const TransactionControlRefused&) = delete;

  bool refusedAny() const { return refused_; }

 private:
  static int authorize(void* self, int action, const char*, const char*, const char*, const char*) {
    // BEGIN, COMMIT and ROLLBACK arrive as SQLITE_TRANSACTION; savepoint statements have a code of
    // their own.
    if (action != SQLITE_TRANSACTION && action != SQLITE_SAVEPOINT)
      return SQLITE_OK;
    static_cast<TransactionControlRefused*>(self)->refused_ = true;
    return SQLITE_DENY;
  }

  sqlite3* handle_;
  bool refused_ = false;
};

void runScriptInsideTransaction(SqliteDatabase& db, std::string_view script) {
  TransactionControlRefused guard(db);
  try {
    db.executeScript(script);
  } catch (const SqlError&) {
    // The denial itself arrives as an ordinary SqlError. The flag tells it apart from other faults
    // in the script, which are passed on unchanged.
    if (guard.refusedAny()) {
      throw SqlError(
          "a migration must not begin, commit or roll back a transaction: it runs inside its "
          "own");
    }
    throw;
  }
}

}  // namespace

std::string migrationChecksum(std::string_view sql) {
  // The hash covers the exact bytes, so even a changed space or SQL comment counts as an edit.
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(sql.data()), sql.size());
  // Two hex digits per byte plus the terminator sodium_bin2hex writes: 32 bytes need 65
  // characters, and the returned string keeps 64.
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data(), crypto_hash_sha256_BYTES * 2);
}

void applyMigrations(SqliteDatabase& db, std::span<const Migration> migrations) {
  const std::string& address = db.address();
  try {
    db.executeScript(kCreateBookkeeping);
  } catch (const SqlError& e) {
    throw SqlError("error migrating database " + address + ": " + e.what());
  }

  std::map<std::int64_t, std::string> applied;
  for (const auto& row : db.select("SELECT version, checksum FROM _kovra_migrations", {})) {
    applied[std::get<std::int64_t>(row.at(0))] = std::get<std::string>(row.at(1));
  }

  // Pointers, because the span is read-only and cannot be sorted in place.
  std::vector<const Migration*> ordered;
  for (const auto& migration : migrations)
    ordered.push_back(&migration);
  std::sort(ordered.begin(), ordered.end(),
            [](const Migration* a, const Migration* b) { return a->version < b->version; });

  // Every applied version is checked before anything new runs.
  for (const Migration* migration : ordered) {
    // Recorded versions absent from the given list are not looked at.
    auto found = applied.find(migration->version);
    if (found != applied.end() && found->second != migrationChecksum(migration->sql)) {
      throw SqlError("error migrating database " + address + ": " + label(*migration) +
                     " was applied before and its text has changed since; an applied "
                     "migration must never be edited");
    }
  }

  for (const Migration* migration : ordered) {
    // The test is per version, not against the highest one: with 1 and 3 recorded, a newly added 2
    // still runs.
    if (applied.contains(migration->version))
      continue;
    try {
      SqliteTransaction transaction(db);
      // The guard is gone when this returns, so the commit below is not refused.
      runScriptInsideTransaction(db, migration->sql);
      // version is the primary key, so of two new migrations with the same number the second fails
      // here.
      db.execute(
          "INSERT INTO _kovra_migrations (version, description, checksum, installed_at) "
          "VALUES (?, ?, ?, CAST(strftime('%s', 'now') AS INTEGER))",
          {migration->version, migration->description, migrationChecksum(migration->sql)});
      transaction.commit();
    } catch (const SqlError& e) {
      throw SqlError("error migrating database " + address + ": " + label(*migration) +
                     " failed: " + e.what());
    }
  }
}

}  // namespace kovra::native::sql
