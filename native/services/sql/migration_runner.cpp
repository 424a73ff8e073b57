#include "native/services/sql/migration_runner.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "native/services/sql/sql_error.h"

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

}  // namespace

std::string migrationChecksum(std::string_view sql) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(sql.data()), sql.size());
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

  std::vector<const Migration*> ordered;
  for (const auto& migration : migrations)
    ordered.push_back(&migration);
  std::sort(ordered.begin(), ordered.end(),
            [](const Migration* a, const Migration* b) { return a->version < b->version; });

  // Every applied version is checked before anything new runs.
  for (const Migration* migration : ordered) {
    auto found = applied.find(migration->version);
    if (found != applied.end() && found->second != migrationChecksum(migration->sql)) {
      throw SqlError("error migrating database " + address + ": " + label(*migration) +
                     " was applied before and its text has changed since; an applied "
                     "migration must never be edited");
    }
  }

  for (const Migration* migration : ordered) {
    if (applied.contains(migration->version))
      continue;
    try {
      db.executeScript("BEGIN IMMEDIATE");
      try {
        db.executeScript(migration->sql);
        db.execute(
            "INSERT INTO _kovra_migrations (version, description, checksum, installed_at) "
            "VALUES (?, ?, ?, CAST(strftime('%s', 'now') AS INTEGER))",
            {migration->version, migration->description, migrationChecksum(migration->sql)});
        db.executeScript("COMMIT");
      } catch (...) {
        try {
          db.executeScript("ROLLBACK");
        } catch (const SqlError&) {
          // A script that ended the transaction itself leaves nothing to roll back.
        }
        throw;
      }
    } catch (const SqlError& e) {
      throw SqlError("error migrating database " + address + ": " + label(*migration) +
                     " failed: " + e.what());
    }
  }
}

}  // namespace kovra::native::sql
