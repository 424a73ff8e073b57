/*
 * Builds and runs the SQL that moves a mirrored row between pending, synced and dead-lettered.
 * That state lives in two places: the row's own pending_sync and synced_at columns, and an entry
 * in sync_dead_letters keyed by table name and row id, whose dead_at stays null while attempts are
 * still being counted. A rejected row goes through markRowAttempt and then deadLetterRow, after
 * which the pending queries skip it until its entry is removed. Table names are spliced into
 * statement text, so they must come from SYNC_TABLES; ids and values are bound.
 */
#include "src/lib/db/sync_bookkeeping.h"

#include <algorithm>
#include <stdexcept>

#include "base/async/scheduler.h"
#include "base/log/log.h"
#include "src/lib/db/query.h"
#include "src/lib/db/sync_tables.h"
#include "src/lib/db/tables.h"

namespace kovra::db {
namespace {

std::string describeRow(const std::string& operation, const std::string& table,
                        const std::string& id) {
  return "[db] " + operation + "(" + table + ", " + id + ") failed:";
}

// The condition shared by the pending listing and counts: flagged, and not
// set aside as a dead letter. The table name is bound for the side table.
std::string pendingQuery(const std::string& select, const std::string& table) {
  // The select list must refer to the alias t. The single placeholder takes the table name,
  // without which an entry of another table with the same id would hide this row.
  return select + " FROM " + table +
         " AS t WHERE t.pending_sync = 1 AND NOT EXISTS (SELECT 1 FROM sync_dead_letters AS d "
         "WHERE d.table_name = ? AND d.row_id = t.id AND d.dead_at IS NOT NULL)";
}

}  // namespace

// Takes its strings by reference, so the caller must keep them alive until the task finishes; the
// callers here await it at once with strings held in their own coroutine frames.
async::Task<void> deleteDeadLetterEntry(Database& db, const std::string& table,
                                        const std::string& id) {
  co_await db.execute("DELETE FROM sync_dead_letters WHERE table_name = ? AND row_id = ?", table,
                      id);
}

async::Task<void> markPendingSync(Database& db, std::string table, std::string id) {
  // Stands outside the try block so that a bad name reaches the caller instead of being logged and
  // swallowed.
  requireSyncTable(table);
  try {
    co_await db.execute("UPDATE " + table + " SET pending_sync = 1 WHERE id = ?", id);
    co_await deleteDeadLetterEntry(db, table, id);
  } catch (...) {
    log::error(describeRow("markPendingSync", table, id), std::current_exception());
  }
}

// Clears without looking at the row's current values, so an edit made during a push would lose its
// flag here; clearPushedRows is the one that compares.
async::Task<void> clearPendingSync(Database& db, std::string table, std::string id) {
  requireSyncTable(table);
  try {
    co_await db.execute("UPDATE " + table + " SET pending_sync = 0, synced_at = ? WHERE id = ?",
                        toEpochSeconds(async::now()), id);
    co_await deleteDeadLetterEntry(db, table, id);
  } catch (...) {
    log::error(describeRow("clearPendingSync", table, id), std::current_exception());
  }
}

namespace {

// Finds the table object whose columns clearPushedRows checks against. It also knows the two log
// tables, which are not push tables, so it does not replace requireSyncTable.
const TableObject& tableNamed(std::string_view name) {
  for (const TableObject* table : mirroredTables()) {
    if (table->name() == name)
      return *table;
  }
  throw InvalidSyncTableError(name);
}

// These two columns hold sync state rather than content, and the clearing UPDATE writes them
// itself, so they take no part in the comparison.
bool isBookkeeping(std::string_view column) {
  return column == "pending_sync" || column == "synced_at";
}

// SQLite binds at most 32766 parameters to one statement.
constexpr std::size_t kMaxParameters = 32766;

// One UPDATE for a slice of rows that share their columns: a row is cleared
// only where every pushed value still stands.
Statement clearStatement(const TableObject& table, const std::vector<std::string_view>& columns,
                         std::vector<SqlRow>::const_iterator first,
                         std::vector<SqlRow>::const_iterator last, std::int64_t syncedAt) {
  // For two rows with columns id and name the text begins WITH pushed ("id", "name") AS (VALUES
  // (?, ?), (?, ?)), assuming double-quoted identifiers. Parameters are bound by position, so they
  // are appended in the order their placeholders appear: row by row, then synced_at.
  Statement statement{"WITH pushed (", {}};
  for (std::size_t i = 0; i < columns.size(); ++i)
    statement.sql += (i ? ", " : "") + quoteIdentifier(columns[i]);
  statement.sql += ") AS (VALUES ";
  std::string placeholders = "(";
  for (std::size_t i = 0; i < columns.size(); ++i)
    placeholders += i ? ", ?" : "?";
  placeholders += ")";
  for (auto row = first; row != last; ++row) {
    statement.sql += row == first ? placeholders : ", " + placeholders;
    for (const auto& column : columns)
      statement.params.push_back(*row->find(column));
  }
  // Quoting matters for names such as order, which is an SQL keyword.
  const std::string name = quoteIdentifier(table.name());
  statement.sql += ") UPDATE " + name +
                   " SET pending_sync = 0, synced_at = ? WHERE EXISTS (SELECT 1 FROM pushed WHERE ";
  statement.params.push_back(syncedAt);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string column = quoteIdentifier(columns[i]);
    // IS treats two nulls as equal, where = would yield null and leave a row with any null column
    // flagged for good. The inner parentheses make a std::string first, since two character
    // pointers cannot be added.
    statement.sql += (i ? " AND " : "") + ("pushed." + column) + " IS " + name + "." + column;
  }
  // Returns just the rows the UPDATE matched, which is how the caller learns which ones were
  // cleared.
  statement.sql += ") RETURNING id";
  return statement;
}

}  // namespace

// Checks all its input before the first statement, then works in slices. Each slice clears the
// unchanged rows with one UPDATE and drops the entries of the ids it returned; rows that no longer
// match are simply absent from the result.
async::Task<std::vector<std::string>> clearPushedRows(Database& db, std::string table,
                                                      std::vector<SqlRow> pushed) {
  requireSyncTable(table);
  std::vector<std::string> cleared;
  if (pushed.empty())
    co_return cleared;
  const TableObject& object = tableNamed(table);
  const auto known = object.columns();

  // Column names come from the row, so only the table object's own go into text.
  std::vector<std::string_view> columns;
  const SqlRow& sample = pushed.front();
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const std::string& column = sample.columnName(i);
    if (isBookkeeping(column))
      continue;
    const auto found = std::find_if(known.begin(), known.end(),
                                    [&](const ColumnInfo& info) { return info.name == column; });
    if (found == known.end())
      throw std::invalid_argument("no column " + column + " in " + table);
    // Keeps the table object's own name, not a view into the row, so the text placed in the
    // statement comes from the declared columns.
    columns.push_back(found->name);
  }
  // Without id, a pushed row could match a different stored row that has the same content. The
  // check also guarantees at least one column for the division below.
  if (std::find(columns.begin(), columns.end(), "id") == columns.end())
    throw std::invalid_argument("pushed rows of " + table + " carry no id");
  for (const auto& row : pushed) {
    for (const auto& column : columns) {
      if (!row.find(column))
        throw std::invalid_argument("pushed rows of " + table + " differ in their columns");
    }
  }

  const std::int64_t syncedAt = toEpochSeconds(async::now());
  // One row fewer than fits leaves room for the synced_at parameter. With six columns, 32766 / 6
  // is 5461 rows, which would use every parameter; 5460 rows use 32760 plus one.
  const std::size_t perStatement = std::max<std::size_t>(1, kMaxParameters / columns.size() - 1);
  for (std::size_t start = 0; start < pushed.size(); start += perStatement) {
    const std::size_t end = std::min(pushed.size(), start + perStatement);
    const auto first = pushed.cbegin() + static_cast<std::ptrdiff_t>(start);
    const auto last = pushed.cbegin() + static_cast<std::ptrdiff_t>(end);
    // Runs through select, although it is an UPDATE, because RETURNING produces rows.
    const SqlRows rows = co_await db.select(clearStatement(object, columns, first, last, syncedAt));
    std::vector<std::string> ids;
    for (const auto& row : rows)
      ids.push_back(fromSql<std::string>(row.at(0)));
    // An empty list needs no DELETE. Otherwise the ids plus the table name stay within the
    // parameter limit, as a slice holds at most 32765 rows.
    if (!ids.empty()) {
      Statement forget{"DELETE FROM sync_dead_letters WHERE table_name = ? AND row_id IN (", {}};
      forget.params.push_back(table);
      for (std::size_t i = 0; i < ids.size(); ++i) {
        forget.sql += i ? ", ?" : "?";
        forget.params.push_back(ids[i]);
      }
      forget.sql += ")";
      co_await db.execute(std::move(forget));
    }
    cleared.insert(cleared.end(), ids.begin(), ids.end());
  }
  co_return cleared;
}

async::Task<SqlRows> getPendingSync(Database& db, std::string table) {
  requireSyncTable(table);
  try {
    co_return co_await db.select(pendingQuery("SELECT t.*", table), table);
  } catch (...) {
    log::error("[db] getPendingSync(" + table + ") failed:", std::current_exception());
  }
  co_return SqlRows{};
}

// Runs one query per table, and a failure in any of them discards the counts already gathered, so
// a partial list is never returned.
async::Task<std::optional<PendingCounts>> countPendingSync(Database& db) {
  try {
    PendingCounts counts;
    for (std::string_view name : SYNC_TABLES) {
      const std::string table(name);
      const SqlRows rows = co_await db.select(pendingQuery("SELECT COUNT(*)", table), table);
      counts.emplace_back(table, rows.empty() ? 0 : fromSql<std::int64_t>(rows[0].at(0)));
    }
    co_return counts;
  } catch (...) {
    log::error("[db] countPendingSync failed:", std::current_exception());
  }
  co_return std::nullopt;
}

async::Task<void> hardDeleteRow(Database& db, std::string table, std::string id) {
  requireSyncTable(table);
  try {
    co_await db.execute("DELETE FROM " + table + " WHERE id = ?", id);
    co_await deleteDeadLetterEntry(db, table, id);
  } catch (...) {
    log::error(describeRow("hardDeleteRow", table, id), std::current_exception());
  }
}

// The first rejection inserts an entry with 1, and later ones add to it through the conflict
// clause. The count is read by a second statement; if the entry is gone by then, the result is 0.
async::Task<std::int64_t> markRowAttempt(Database& db, std::string table, std::string id) {
  requireSyncTable(table);
  co_await db.execute(
      "INSERT INTO sync_dead_letters (table_name, row_id, attempts) VALUES (?, ?, 1) "
      "ON CONFLICT (table_name, row_id) DO UPDATE SET attempts = attempts + 1",
      table, id);
  const SqlRows rows = co_await db.select(
      "SELECT attempts FROM sync_dead_letters WHERE table_name = ? AND row_id = ?", table, id);
  co_return rows.empty() ? 0 : fromSql<std::int64_t>(rows[0].at(0));
}

async::Task<void> deadLetterRow(Database& db, std::string table, std::string id,
                                std::string lastError) {
  requireSyncTable(table);
  // An UPDATE creates nothing, so markRowAttempt must have made the entry first. dead_at is read
  // back as milliseconds, whereas synced_at is written in seconds.
  co_await db.execute(
      "UPDATE sync_dead_letters SET dead_at = ?, last_error = ? WHERE table_name = ? AND "
      "row_id = ?",
      async::nowMs(), std::move(lastError), table, id);
}

async::Task<std::vector<DeadLetteredRow>> getDeadLetteredRows(Database& db) {
  try {
    const SqlRows rows = co_await db.select(
        "SELECT table_name, row_id, last_error, attempts, dead_at FROM sync_dead_letters "
        "WHERE dead_at IS NOT NULL ORDER BY dead_at DESC");
    std::vector<DeadLetteredRow> dead;
    dead.reserve(rows.size());
    for (const auto& row : rows) {
      // The positions passed to at() follow the SELECT list above, so the two must change
      // together.
      const auto deadAtMs = fromSql<std::optional<std::int64_t>>(row.at(4));
      dead.push_back(
          {fromSql<std::string>(row.at(0)), fromSql<std::string>(row.at(1)),
           fromSql<std::optional<std::string>>(row.at(2)), fromSql<std::int64_t>(row.at(3)),
           deadAtMs ? std::optional(TimeMs(std::chrono::milliseconds(*deadAtMs))) : std::nullopt});
    }
    co_return dead;
  } catch (...) {
    log::error("[db] getDeadLetteredRows failed:", std::current_exception());
  }
  co_return std::vector<DeadLetteredRow>{};
}

async::Task<void> retryDeadLetteredRows(Database& db, std::vector<SyncRowRef> rows) {
  // A separate first pass, so that a bad name late in the list throws before any entry has been
  // deleted.
  for (const auto& row : rows)
    requireSyncTable(row.table);
  for (const auto& row : rows) {
    // Entries still counting are left alone and keep their attempts. The row's pending flag is not
    // touched, so a row still flagged shows up in getPendingSync again.
    co_await db.execute(
        "DELETE FROM sync_dead_letters WHERE table_name = ? AND row_id = ? AND dead_at IS NOT "
        "NULL",
        row.table, row.rowId);
  }
}

async::Task<void> clearAllDeadLetters(Database& db) {
  try {
    // Removes entries that are still counting as well, so those rows also start again from zero
    // attempts.
    co_await db.execute("DELETE FROM sync_dead_letters");
  } catch (...) {
    log::error("[db] clearAllDeadLetters failed:", std::current_exception());
  }
}

}  // namespace kovra::db
