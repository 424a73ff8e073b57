/*
 * Drives SqlService through its public calls, from the first load to close, against database files
 * in a temporary directory. blockOn runs a call to its end and rethrows its error, so most tests
 * read as plain sequences. The address sqlite:vantelo.db has the full migration list registered,
 * while scratch.db and the other names start without any. Failures are checked by the SqlError
 * text and by what the service still refuses afterwards.
 */
#include "native/services/sql/sql_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "base/async/virtual_clock.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_error.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_directory.h"

namespace kovra::native::sql {
namespace {

using async::blockOn;

class SqlServiceTest : public ::testing::Test {
 protected:
  // Neither of the two nested folders is created here, so the first load has to make the parent as
  // well.
  SqlServiceTest() : service_(dir_.path() / "config" / "com.example.app") {
    service_.addMigrations("sqlite:vantelo.db", migrationList());
  }

  // Catches SqlError alone, so any other exception type escapes and fails the test. If the load
  // succeeds, the empty result makes the caller's text checks fail too.
  std::string expectLoadFailure(const std::string& db) {
    try {
      blockOn(service_.load(db));
    } catch (const SqlError& e) {
      return e.what();
    }
    ADD_FAILURE() << "load of " << db << " succeeded";
    return "";
  }

  // Declaration order matters: service_ builds its path from dir_, and useClock_ refers to clock_.
  // Members are destroyed in reverse, so the service goes first, while the scheduler and the
  // directory still exist.
  testing::TempDirectory dir_;
  async::VirtualClock clock_;
  async::ScopedScheduler useClock_{clock_};
  SqlService service_;
};

TEST_F(SqlServiceTest, FirstLoadCreatesTheDirectoryAndAppliesMigrations) {
  EXPECT_EQ(blockOn(service_.load("sqlite:vantelo.db")), "sqlite:vantelo.db");
  EXPECT_TRUE(std::filesystem::exists(service_.directory() / "vantelo.db"));
  auto rows = blockOn(service_.select(
      "sqlite:vantelo.db", "SELECT version FROM _kovra_migrations ORDER BY version", {}));
  // ASSERT stops the test here, because rows[7] is read next.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(std::get<std::int64_t>(rows[7].at(0)), 8);
}

// Whatever the umask, and for a file an older build left readable to all.
TEST_F(SqlServiceTest, TheDatabaseItsLogsAndTheirFolderAreTheOwnersAlone) {
  const kovra::testing::OpenUmask openUmask;
  const auto file = service_.directory() / "vantelo.db";
  std::filesystem::create_directories(service_.directory());
  std::filesystem::permissions(service_.directory(), std::filesystem::perms::all);
  // Puts empty files with mode 0777 in place before the load. SQLite takes an empty file for a new
  // database, so the load can succeed and the modes have to be tightened on files that already
  // exist.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::ofstream(file.string() + suffix);
    std::filesystem::permissions(file.string() + suffix, std::filesystem::perms::all);
  }
  blockOn(service_.load("sqlite:vantelo.db"));
  // A write, so that the log files are in use when their modes are read.
  blockOn(service_.execute("sqlite:vantelo.db", "CREATE TABLE t (n INTEGER)", {}));
  // The folder needs the owner's execute bit to be entered, hence 0700 here and 0600 for the
  // files.
  EXPECT_EQ(kovra::testing::fileModeOf(service_.directory()), 0700u);
  for (const char* suffix : {"", "-wal", "-shm"})
    EXPECT_EQ(kovra::testing::fileModeOf(file.string() + suffix), 0600u) << suffix;

  // Nothing was prepared for this name, so this half covers files that the load itself creates.
  blockOn(service_.load("sqlite:fresh.db"));
  blockOn(service_.execute("sqlite:fresh.db", "CREATE TABLE t (n INTEGER)", {}));
  for (const char* suffix : {"", "-wal", "-shm"})
    EXPECT_EQ(kovra::testing::fileModeOf((service_.directory() / "fresh.db").string() + suffix),
              0600u)
        << suffix;
}

TEST_F(SqlServiceTest, LaterLoadsInTheProcessApplyNothing) {
  blockOn(service_.load("sqlite:vantelo.db"));
  // The missing table is the probe: if the second load applied the migration again, the count
  // below would be 1.
  blockOn(service_.execute("sqlite:vantelo.db", "DROP TABLE notification_backfill_cursor", {}));
  blockOn(service_.load("sqlite:vantelo.db"));
  auto rows = blockOn(service_.select(
      "sqlite:vantelo.db",
      "SELECT COUNT(*) FROM sqlite_master WHERE name = 'notification_backfill_cursor'", {}));
  EXPECT_EQ(std::get<std::int64_t>(rows[0].at(0)), 0);
}

TEST_F(SqlServiceTest, LoadsThatOverlapShareOneOpen) {
  // Both loads are taken up before either is awaited, so the second can meet the first in opening_
  // instead of a finished connection.
  auto first = async::share(service_.load("sqlite:vantelo.db"));
  auto second = async::share(service_.load("sqlite:vantelo.db"));
  // The time limit turns a load that never settles into a failure, and ASSERT keeps result() from
  // being read before there is one.
  ASSERT_TRUE(async::testing::runUntil([&] { return first.settled() && second.settled(); },
                                       std::chrono::seconds(10)));
  EXPECT_EQ(first.result(), "sqlite:vantelo.db");
  EXPECT_EQ(second.result(), "sqlite:vantelo.db");
}

TEST_F(SqlServiceTest, ExecuteReportsRowsAffectedAndLastInsertId) {
  blockOn(service_.load("sqlite:scratch.db"));
  blockOn(service_.execute("sqlite:scratch.db", "CREATE TABLE t (n INTEGER)", {}));
  // In a new table the rows get ids 1, 2 and 3, so three are affected and the last id is 3.
  auto inserted =
      blockOn(service_.execute("sqlite:scratch.db", "INSERT INTO t (n) VALUES (?), (?), (?)",
                               {std::int64_t{1}, std::int64_t{2}, std::int64_t{3}}));
  EXPECT_EQ(inserted.rowsAffected, 3);
  EXPECT_EQ(inserted.lastInsertId, 3);
  // Of the values 1, 2 and 3, the condition n > 1 matches two.
  auto updated = blockOn(service_.execute("sqlite:scratch.db", "UPDATE t SET n = n + 1 WHERE n > ?",
                                          {std::int64_t{1}}));
  EXPECT_EQ(updated.rowsAffected, 2);
}

TEST_F(SqlServiceTest, SelectKeepsResultColumnOrderAndSqliteTypes) {
  blockOn(service_.load("sqlite:scratch.db"));
  // The names are not in alphabetical order, so a result sorted by name would show. The blob holds
  // a zero byte and 255, which is not valid UTF-8, so handling it as text would show as well.
  auto rows = blockOn(service_.select(
      "sqlite:scratch.db", "SELECT ? AS zeta, ? AS alpha, ? AS mid, ? AS empty, ? AS raw",
      {std::string("día ✓"), std::int64_t{-7}, 2.5, SqlValue(), Blob{0, 255}}));
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  ASSERT_EQ(row.size(), 5u);
  EXPECT_EQ(row.columnName(0), "zeta");
  EXPECT_EQ(row.columnName(1), "alpha");
  EXPECT_EQ(std::get<std::string>(row.at(0)), "día ✓");
  EXPECT_EQ(std::get<std::int64_t>(row.at(1)), -7);
  EXPECT_EQ(std::get<double>(row.at(2)), 2.5);
  EXPECT_TRUE(isNull(row.at(3)));
  EXPECT_EQ(std::get<Blob>(row.at(4)), (Blob{0, 255}));
  // Looking a column up by name must reach the same value as index 1.
  EXPECT_EQ(std::get<std::int64_t>(*row.find("alpha")), -7);
}

TEST_F(SqlServiceTest, StatementErrorsCarrySqlitesReason) {
  blockOn(service_.load("sqlite:vantelo.db"));
  try {
    // Leaves out email, which is NOT NULL, so SQLite itself rejects the row and its wording must
    // reach the caller.
    blockOn(service_.execute("sqlite:vantelo.db",
                             "INSERT INTO profiles (id, role, created_at) VALUES (?, ?, ?)",
                             {std::string("p"), std::string("trainer"), std::int64_t{1}}));
    FAIL() << "expected a constraint failure";
  } catch (const SqlError& e) {
    EXPECT_NE(std::string(e.what()).find("NOT NULL constraint failed: profiles.email"),
              std::string::npos)
        << e.what();
  }
}

TEST_F(SqlServiceTest, RefusesCallsItCannotRunSafely) {
  blockOn(service_.load("sqlite:scratch.db"));
  // Too few values, two statements in one call, and a database nobody loaded.
  EXPECT_THROW(blockOn(service_.select("sqlite:scratch.db", "SELECT ?, ?", {std::int64_t{1}})),
               SqlError);
  // SQLite compiles one statement at a time and hands back the remaining text, so the second
  // statement would go unrun unless that remainder is checked.
  EXPECT_THROW(
      blockOn(service_.execute("sqlite:scratch.db", "CREATE TABLE a (x); DROP TABLE a", {})),
      SqlError);
  // No load was made for this address, so connectionFor throws before any work reaches a worker.
  EXPECT_THROW(blockOn(service_.select("sqlite:other.db", "SELECT 1", {})), SqlError);
  // A trailing semicolon and comment are fine.
  EXPECT_NO_THROW(blockOn(service_.select("sqlite:scratch.db", "SELECT 1; -- done", {})));
}

TEST_F(SqlServiceTest, ACorruptFileFailsTheOpenWithAClearError) {
  std::filesystem::create_directories(service_.directory());
  // 4096 bytes of 'x' lack the header that SQLite files begin with. An empty file would not do,
  // since SQLite accepts that as a new database.
  std::ofstream(service_.directory() / "vantelo.db") << std::string(4096, 'x');
  const std::string message = expectLoadFailure("sqlite:vantelo.db");
  EXPECT_NE(message.find("error opening database sqlite:vantelo.db"), std::string::npos) << message;
  EXPECT_NE(message.find("file is not a database"), std::string::npos) << message;
  // Nothing is half-open: statements are refused, and the next load fails the same way.
  EXPECT_THROW(blockOn(service_.select("sqlite:vantelo.db", "SELECT 1", {})), SqlError);
  // The same reason again shows that the failed load left no entry behind: the second load opened
  // the file afresh.
  EXPECT_NE(expectLoadFailure("sqlite:vantelo.db").find("file is not a database"),
            std::string::npos);
}

TEST_F(SqlServiceTest, AnUnreadableDirectoryFailsTheOpen) {
  // Creates just the parent, so that a regular file can take the name of the service's directory
  // and creating the directory fails.
  std::filesystem::create_directories(service_.directory().parent_path());
  std::ofstream(service_.directory()) << "a file where the directory should be";
  const std::string failure = expectLoadFailure("sqlite:vantelo.db");
  EXPECT_NE(failure.find("error opening database sqlite:vantelo.db"), std::string::npos) << failure;
  // The path comes from the filesystem error, whose text load puts into its SqlError.
  EXPECT_NE(failure.find(service_.directory().string()), std::string::npos) << failure;
}

TEST_F(SqlServiceTest, CloseForgetsTheConnection) {
  blockOn(service_.load("sqlite:scratch.db"));
  EXPECT_TRUE(blockOn(service_.close(std::string("sqlite:scratch.db"))));
  // The entry is already gone, so the second close finds nothing to erase and returns false.
  EXPECT_FALSE(blockOn(service_.close(std::string("sqlite:scratch.db"))));
  // A closed address is treated like one that was never loaded, until it is loaded again.
  EXPECT_THROW(blockOn(service_.select("sqlite:scratch.db", "SELECT 1", {})), SqlError);
}

}  // namespace
}  // namespace kovra::native::sql
