#include "native/services/sql/sqlite_transaction.h"

#include "native/services/sql/sql_error.h"

namespace kovra::native::sql {

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) {
  db_.executeScript("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  if (!open_)
    return;
  try {
    db_.executeScript("ROLLBACK");
  } catch (...) {
    // SQLite already rolled back when the failure ended the transaction itself.
  }
}

void SqliteTransaction::commit() {
  db_.executeScript("COMMIT");
  open_ = false;
}

}  // namespace kovra::native::sql
