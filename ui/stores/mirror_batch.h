#pragma once

// Writes of many mirror rows as one statement per batch: multi-row inserts,
// deletes by id list and the pending flag of many rows of one push table.
// Every statement fails as a whole (QueryError), so a batch is written
// completely or not at all.

#include <string>
#include <vector>

#include "base/async/task.h"
#include "src/lib/db/database.h"
#include "src/lib/db/query.h"
#include "src/lib/db/table_object.h"

namespace kovra::ui::stores {

// Most parameters one statement binds; rows beyond it go to further statements.
inline constexpr std::size_t kMaxBoundValues = 30000;

// Inserts `rows` (each the same set of columns; the table's defaults fill the
// rest). Throws when a statement fails; the statements before it stay written.
async::Task<void> insertRowsInBatches(db::Database& database, const db::TableObject& table,
                                      std::vector<std::vector<db::Assignment>> rows);

// The statements behind insertRowsInBatches, for tests.
std::vector<db::Statement> insertRowsStatements(const db::TableObject& table,
                                                std::vector<std::vector<db::Assignment>> rows,
                                                async::TimeMs now);

// Deletes the rows of `table` with these ids. Throws.
async::Task<void> deleteRowsById(db::Database& database, const db::TableObject& table,
                                 std::vector<std::string> ids);

// markPendingSync for many rows of one push table: flags them and forgets
// their dead-letter entries. Throws InvalidSyncTableError for a table that is
// not pushed, and the statement's failure otherwise.
async::Task<void> markRowsPendingSync(db::Database& database, const std::string& table,
                                      std::vector<std::string> ids);
// Its statements, for a caller that writes them in one transaction.
std::vector<db::Statement> markRowsPendingSyncStatements(const std::string& table,
                                                         std::vector<std::string> ids);

}  // namespace kovra::ui::stores
