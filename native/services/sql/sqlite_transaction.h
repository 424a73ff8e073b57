#pragma once

// The transaction a block of work runs in: begun when constructed, committed
// only by commit(), rolled back when it goes uncommitted (by an exception or
// an early return).

#include "native/services/sql/sqlite_database.h"

namespace kovra::native::sql {

class SqliteTransaction {
 public:
  // Takes the write lock at once, so a busy database fails here rather than
  // halfway through the work. Throws SqlError.
  explicit SqliteTransaction(SqliteDatabase& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  // Throws SqlError; the transaction is then rolled back.
  void commit();

 private:
  SqliteDatabase& db_;
  bool open_ = true;
};

}  // namespace kovra::native::sql
