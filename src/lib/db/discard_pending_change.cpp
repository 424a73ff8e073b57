#include "src/lib/db/discard_pending_change.h"

#include <string>
#include <vector>

#include "src/lib/db/column_value.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "src/lib/db/sync_tables.h"

namespace kovra::db {
namespace {

// One level of a pending tree: a table and the query of its ids under the
// discarded row, whose id is the query's one parameter.
struct Level {
  std::string table;
  std::string ids;
};

std::string idsUnder(const std::string& childTable, const std::string& parentColumn,
                     const std::string& parentIds) {
  return "SELECT id FROM " + childTable + " WHERE " + parentColumn + " IN (" + parentIds + ")";
}

// The discarded row and everything under it (tombstoned or not), leaves first.
std::vector<Level> treeFromLeaves(const std::string& table) {
  std::vector<Level> levels{{table, "?"}};
  if (table == "routines")
    levels.push_back({"routine_days", idsUnder("routine_days", "routine_id", levels.back().ids)});
  if (table == "routines" || table == "routine_days")
    levels.push_back({"exercises", idsUnder("exercises", "routine_day_id", levels.back().ids)});
  if (table == "routines" || table == "routine_days" || table == "exercises")
    levels.push_back(
        {"exercise_sets", idsUnder("exercise_sets", "exercise_id", levels.back().ids)});
  return {levels.rbegin(), levels.rend()};
}

Statement forgetEntries(const Level& level, const std::string& id) {
  return {"DELETE FROM sync_dead_letters WHERE table_name = ? AND row_id IN (" + level.ids + ")",
          bindValues(level.table, id)};
}

bool hasTombstone(const std::string& table) {
  return table == "routines" || table == "routine_days" || table == "exercises" ||
         table == "exercise_sets";
}

// A row never synced goes with its tree; any other row keeps its server
// state and only loses its local change.
std::vector<Statement> discardStatements(const std::string& table, const std::string& id,
                                         bool neverSynced) {
  std::vector<Statement> statements;
  if (neverSynced && table != "profiles") {
    for (const auto& level : treeFromLeaves(table)) {
      statements.push_back(forgetEntries(level, id));
      statements.push_back(
          {"DELETE FROM " + level.table + " WHERE id IN (" + level.ids + ")", bindValues(id)});
    }
  } else {
    const std::string reset =
        hasTombstone(table) ? "pending_sync = 0, deleted_at = NULL" : "pending_sync = 0";
    statements.push_back({"UPDATE " + table + " SET " + reset + " WHERE id = ?", bindValues(id)});
    statements.push_back(forgetEntries(Level{table, "?"}, id));
  }
  return statements;
}

}  // namespace

async::Task<void> discardPendingChange(Database& db, std::string table, std::string id) {
  requireSyncTable(table);
  const SqlRows rows = co_await db.select("SELECT synced_at FROM " + table + " WHERE id = ?", id);
  if (rows.empty()) {
    co_await deleteDeadLetterEntry(db, table, id);
    co_return;
  }

  // One transaction: a discard cut short must not leave half a tree behind.
  co_await db.executeAll(discardStatements(table, id, native::sql::isNull(rows[0].at(0))));
}

}  // namespace kovra::db
