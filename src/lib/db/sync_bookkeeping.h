#pragma once

// The sync engine's bookkeeping over the mirror: pending flags and the
// dead-letter side table. Each operation validates its table name first and
// throws InvalidSyncTableError before any statement runs, even where it would
// otherwise log and swallow its errors. Operations that feed the status display
// log under "[db] " and return an empty (or null) result on a database error;
// the ones whose failure the caller must act on let it through.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/lib/db/column_value.h"
#include "src/lib/db/database.h"

namespace kovra::db {

// Flags the row pending and forgets its dead-letter entry, so that a new local
// edit restarts the attempt count. Logs and swallows database errors.
async::Task<void> markPendingSync(Database& db, std::string table, std::string id);
// Clears the flag, stamps synced_at now and forgets the entry. Logs and swallows.
async::Task<void> clearPendingSync(Database& db, std::string table, std::string id);
// After a push was accepted: clears the flag (stamping synced_at now) of each
// pushed row that still holds the values it was pushed with, and forgets those
// rows' entries, all in a few statements. A row edited (or deleted) while its
// push was in flight keeps its flag. `pushed` are rows as getPendingSync gave
// them. Returns the ids cleared. Throws on a database error.
async::Task<std::vector<std::string>> clearPushedRows(Database& db, std::string table,
                                                      std::vector<SqlRow> pushed);
// Every pending row of the table that is not dead-lettered, with its stored
// column names and values. Logs and returns nothing on error.
async::Task<SqlRows> getPendingSync(Database& db, std::string table);

using PendingCounts = std::vector<std::pair<std::string, std::int64_t>>;
// Pending rows per push table, in push order; null when any count failed.
async::Task<std::optional<PendingCounts>> countPendingSync(Database& db);

// Deletes the row and its entry. Logs and swallows.
async::Task<void> hardDeleteRow(Database& db, std::string table, std::string id);
// Counts one more rejection of the row and returns the count. Throws.
async::Task<std::int64_t> markRowAttempt(Database& db, std::string table, std::string id);
// Marks an existing entry dead with the rejection's message. Throws.
async::Task<void> deadLetterRow(Database& db, std::string table, std::string id,
                                std::string lastError);

struct DeadLetteredRow {
  std::string table;
  std::string rowId;
  std::optional<std::string> lastError;
  std::int64_t attempts = 0;
  std::optional<TimeMs> deadAt;
  bool operator==(const DeadLetteredRow&) const = default;
};
// Newest first. Logs and returns nothing on error.
async::Task<std::vector<DeadLetteredRow>> getDeadLetteredRows(Database& db);

struct SyncRowRef {
  std::string table;
  std::string rowId;
};
// Forgets the dead entries of these rows so that the next cycle pushes them
// again with a fresh count. Every table name is validated first. Throws.
async::Task<void> retryDeadLetteredRows(Database& db, std::vector<SyncRowRef> rows);
// Deletes every entry. Logs and swallows.
async::Task<void> clearAllDeadLetters(Database& db);

// Deletes the entry of one row (no validation: the discard validates first).
async::Task<void> deleteDeadLetterEntry(Database& db, const std::string& table,
                                        const std::string& id);

}  // namespace kovra::db
