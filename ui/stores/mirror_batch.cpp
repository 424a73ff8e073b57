/*
 * Splits writes of many rows into statements that each keep to the limit of bound values. Inserts
 * are cut by the number of values a row binds, deletes and sync marks by the number of ids.
 * Insertion and marking also come as functions that only build the statements, which the running
 * versions then execute one after another. Empty input gives no statement at all.
 */
#include "ui/stores/mirror_batch.h"

#include <algorithm>
#include <stdexcept>

#include "src/lib/db/sync_tables.h"

namespace kovra::ui::stores {
namespace {

// The id lists of one statement each, small enough to bind.
std::vector<std::vector<std::string>> idChunks(std::vector<std::string> ids, std::size_t extra) {
  std::vector<std::vector<std::string>> chunks;
  // `extra` is the number of values a statement binds besides the ids. It must stay below the
  // limit, since a size of 0 would keep the loop from moving on.
  const std::size_t size = kMaxBoundValues - extra;
  for (std::size_t begin = 0; begin < ids.size(); begin += size) {
    const std::size_t end = std::min(ids.size(), begin + size);
    chunks.emplace_back(std::make_move_iterator(ids.begin() + static_cast<std::ptrdiff_t>(begin)),
                        std::make_move_iterator(ids.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  return chunks;
}

std::string placeholders(std::size_t count) {
  std::string list;
  // A count of 3 gives "?, ?, ?". The chunks above are never empty, so no statement ends up with
  // an empty list.
  for (std::size_t i = 0; i < count; ++i)
    list += i ? ", ?" : "?";
  return list;
}

}  // namespace

std::vector<db::Statement> insertRowsStatements(const db::TableObject& table,
                                                std::vector<std::vector<db::Assignment>> rows,
                                                async::TimeMs now) {
  std::vector<db::Statement> statements;
  if (rows.empty())
    return statements;
  // Every row binds as many values as the first: the statement refuses rows
  // that write other columns.
  const std::size_t perRow = db::insertStatement(table, rows.front(), {}, now).params.size();
  // With a limit of 100, rows of 8 values would go 12 to a statement. The inner max avoids a
  // division by zero, and the outer one sends a row above the limit alone instead of leaving a
  // step of 0.
  const std::size_t perStatement =
      std::max<std::size_t>(1, kMaxBoundValues / std::max<std::size_t>(1, perRow));
  for (std::size_t begin = 0; begin < rows.size(); begin += perStatement) {
    const std::size_t end = std::min(rows.size(), begin + perStatement);
    std::vector<std::vector<db::Assignment>> chunk(
        std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(begin)),
        std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
    statements.push_back(db::insertStatement(table, std::move(chunk), {}, now));
  }
  return statements;
}

async::Task<void> insertRowsInBatches(db::Database& database, const db::TableObject& table,
                                      std::vector<std::vector<db::Assignment>> rows) {
  // The time is taken once, so all batches are built with the same `now`.
  auto statements = insertRowsStatements(table, std::move(rows), async::now());
  for (auto& statement : statements)
    co_await database.execute(std::move(statement));
}

async::Task<void> deleteRowsById(db::Database& database, const db::TableObject& table,
                                 std::vector<std::string> ids) {
  for (auto& chunk : idChunks(std::move(ids), 0)) {
    db::Statement statement{"DELETE FROM " + db::quoteIdentifier(table.name()) +
                                " WHERE \"id\" IN (" + placeholders(chunk.size()) + ")",
                            {}};
    for (auto& id : chunk)
      statement.params.emplace_back(std::move(id));
    co_await database.execute(std::move(statement));
  }
}

std::vector<db::Statement> markRowsPendingSyncStatements(const std::string& table,
                                                         std::vector<std::string> ids) {
  // A table name can't be bound as a value and is joined into the SQL below, so it has to be
  // checked first.
  db::requireSyncTable(table);
  std::vector<db::Statement> statements;
  // One place is kept free for the table name that the second statement binds ahead of the ids.
  for (auto& chunk : idChunks(std::move(ids), 1)) {
    const std::string list = placeholders(chunk.size());
    db::Statement flag{"UPDATE " + table + " SET pending_sync = 1 WHERE id IN (" + list + ")", {}};
    db::Statement forget{
        "DELETE FROM sync_dead_letters WHERE table_name = ? AND row_id IN (" + list + ")", {table}};
    // The ids are copied because both statements bind the same ones.
    for (const auto& id : chunk) {
      flag.params.emplace_back(id);
      forget.params.emplace_back(id);
    }
    // Each chunk adds two statements, the flag first and then the removal of its dead letters, so
    // a caller must run the whole list.
    statements.push_back(std::move(flag));
    statements.push_back(std::move(forget));
  }
  return statements;
}

async::Task<void> markRowsPendingSync(db::Database& database, const std::string& table,
                                      std::vector<std::string> ids) {
  for (auto& statement : markRowsPendingSyncStatements(table, std::move(ids)))
    co_await database.execute(std::move(statement));
}

}  // namespace kovra::ui::stores
