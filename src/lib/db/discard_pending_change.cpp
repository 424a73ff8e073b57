#include "src/lib/db/discard_pending_change.h"

#include <vector>

#include "src/lib/db/column_value.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "src/lib/db/sync_tables.h"

namespace kovra::db {
namespace {

async::Task<std::vector<std::string>> childIds(Database& db, const std::string& childTable,
                                               const std::string& parentColumn,
                                               const std::string& parentId) {
  const SqlRows rows = co_await db.select(
      "SELECT id FROM " + childTable + " WHERE " + parentColumn + " = ?", parentId);
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows)
    ids.push_back(fromSql<std::string>(row.at(0)));
  co_return ids;
}

async::Task<void> deleteWithEntry(Database& db, const std::string& table, const std::string& id) {
  co_await db.execute("DELETE FROM " + table + " WHERE id = ?", id);
  co_await deleteDeadLetterEntry(db, table, id);
}

async::Task<void> deleteExerciseSets(Database& db, const std::string& exerciseId) {
  const auto setIds = co_await childIds(db, "exercise_sets", "exercise_id", exerciseId);
  for (const auto& setId : setIds)
    co_await deleteWithEntry(db, "exercise_sets", setId);
}

// Deletes the exercises of a day with their sets (tombstoned or not).
async::Task<void> deleteDayContents(Database& db, const std::string& dayId) {
  const auto exerciseIds = co_await childIds(db, "exercises", "routine_day_id", dayId);
  for (const auto& exerciseId : exerciseIds) {
    co_await deleteExerciseSets(db, exerciseId);
    co_await deleteWithEntry(db, "exercises", exerciseId);
  }
}

bool hasTombstone(const std::string& table) {
  return table == "routines" || table == "routine_days" || table == "exercises" ||
         table == "exercise_sets";
}

}  // namespace

async::Task<void> discardPendingChange(Database& db, std::string table, std::string id) {
  requireSyncTable(table);
  const SqlRows rows = co_await db.select("SELECT synced_at FROM " + table + " WHERE id = ?", id);
  if (rows.empty()) {
    co_await deleteDeadLetterEntry(db, table, id);
    co_return;
  }

  const bool neverSynced = native::sql::isNull(rows[0].at(0));
  if (neverSynced && table != "profiles") {
    if (table == "routines") {
      const auto dayIds = co_await childIds(db, "routine_days", "routine_id", id);
      for (const auto& dayId : dayIds)
        co_await deleteDayContents(db, dayId);
      for (const auto& dayId : dayIds)
        co_await deleteWithEntry(db, "routine_days", dayId);
    } else if (table == "routine_days") {
      co_await deleteDayContents(db, id);
    } else if (table == "exercises") {
      co_await deleteExerciseSets(db, id);
    }
    co_await deleteWithEntry(db, table, id);
    co_return;
  }

  const std::string reset =
      hasTombstone(table) ? "pending_sync = 0, deleted_at = NULL" : "pending_sync = 0";
  co_await db.execute("UPDATE " + table + " SET " + reset + " WHERE id = ?", id);
  co_await deleteDeadLetterEntry(db, table, id);
}

}  // namespace kovra::db
