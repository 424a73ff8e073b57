/*
 * Checks on a real database file that committed rows stay, that rows are rolled back when an
 * exception leaves the scope, and that transactions do not nest.
 */
#include "native/services/sql/sqlite_transaction.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "native/services/sql/sql_error.h"
#include "tests/support/temp_directory.h"

namespace kovra::native::sql {
namespace {

class SqliteTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.executeScript("CREATE TABLE t (id TEXT)"); }

  std::int64_t rows() {
    return std::get<std::int64_t>(db_.select("SELECT count(*) FROM t", {}).at(0).at(0));
  }

  // Must stay above db_, whose initializer takes its path from here.
  testing::TempDirectory dir_;
  SqliteDatabase db_{dir_.path() / "test.db", "sqlite:test.db"};
};

TEST_F(SqliteTransactionTest, CommittedWorkStays) {
  SqliteTransaction transaction(db_);
  db_.execute("INSERT INTO t VALUES (?)", {std::string("a")});
  transaction.commit();
  EXPECT_EQ(rows(), 1);
}

TEST_F(SqliteTransactionTest, WorkLeftByAnExceptionIsRolledBack) {
  EXPECT_THROW(
      {
        SqliteTransaction transaction(db_);
        db_.execute("INSERT INTO t VALUES (?)", {std::string("a")});
        throw std::runtime_error("stop");
      },
      std::runtime_error);
  // Unwinding has already run the transaction's destructor, so this count sees the table after the
  // rollback.
  EXPECT_EQ(rows(), 0);
  // The database is out of the transaction: a new one can begin.
  SqliteTransaction next(db_);
  next.commit();
}

TEST_F(SqliteTransactionTest, ATransactionInsideAnotherIsRefused) {
  SqliteTransaction outer(db_);
  // SQLite rejects a BEGIN within a transaction. The inner constructor throws, so no inner
  // destructor runs to roll back the outer one.
  EXPECT_THROW(SqliteTransaction inner(db_), SqlError);
}

}  // namespace
}  // namespace kovra::native::sql
