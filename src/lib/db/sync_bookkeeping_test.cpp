/*
 * Tests the bookkeeping operations against the mirror's tables. Each test seeds rows and
 * dead-letter entries with plain SQL, so that its starting state does not depend on the code under
 * test, then runs an operation and checks the tables, the returned values, the log or the recorded
 * statement text. The cases follow a row through rejection, dead-lettering, revival and clearing,
 * and also cover refused table names and failing queries.
 */
#include "src/lib/db/sync_bookkeeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "src/lib/db/discard_pending_change.h"
#include "src/lib/db/mirror_test_fixture.h"
#include "src/lib/db/sync_tables.h"

namespace kovra::db {
namespace {

class BookkeepingTest : public MirrorTest {
 protected:
  // A fatal assertion in SetUp keeps the test body from running on a database that failed to
  // bootstrap.
  void SetUp() override { ASSERT_TRUE(bootstrap()); }

  // Leaves client_id out; the test that needs one sets it afterwards.
  void addRoutine(const std::string& id, int pending) {
    exec(
        "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) "
        "VALUES (?, 't', 'R', 1, 1, ?)",
        {id, std::int64_t{pending}});
  }
  // Without deadAt the entry is still counting, whatever its attempts; a value makes it a dead
  // letter.
  void addEntry(const std::string& table, const std::string& id, int attempts,
                std::optional<std::int64_t> deadAt) {
    exec(
        "INSERT INTO sync_dead_letters (table_name, row_id, attempts, dead_at) VALUES (?, ?, ?, ?)",
        {table, id, std::int64_t{attempts}, deadAt ? SqlValue(*deadAt) : SqlValue()});
  }
  std::vector<std::string> pendingIds(const std::string& table) {
    std::vector<std::string> ids;
    for (const auto& row : run(getPendingSync(db_, table))) {
      ids.push_back(fromSql<std::string>(*row.find("id")));
    }
    return ids;
  }
};

TEST_F(BookkeepingTest, EveryTableNameIsCheckedBeforeAnyStatementRuns) {
  using Operation = std::function<void()>;
  // A mirrored table that is not a push table: the name must be refused even though the table
  // object exists.
  const std::string bad = "exercise_logs";
  const std::vector<std::pair<const char*, Operation>> operations = {
      {"markPendingSync", [&] { run(markPendingSync(db_, bad, "x")); }},
      {"clearPendingSync", [&] { run(clearPendingSync(db_, bad, "x")); }},
      {"getPendingSync", [&] { run(getPendingSync(db_, bad)); }},
      {"hardDeleteRow", [&] { run(hardDeleteRow(db_, bad, "x")); }},
      {"markRowAttempt", [&] { run(markRowAttempt(db_, bad, "x")); }},
      {"deadLetterRow", [&] { run(deadLetterRow(db_, bad, "x", "e")); }},
      {"retryDeadLetteredRows",
       [&] {
         // The valid reference comes first, so a check made row by row would already have run a
         // DELETE before reaching the bad one.
         run(retryDeadLetteredRows(db_, {{"routines", "r1"}, {bad, "x"}}));
       }},
      {"discardPendingChange", [&] { run(discardPendingChange(db_, bad, "x")); }},
  };
  for (const auto& [name, operation] : operations) {
    // Drops what earlier work recorded, so that any statement found afterwards belongs to this
    // operation.
    sql_.statements.clear();
    try {
      operation();
      ADD_FAILURE() << name << " accepted " << bad;
    } catch (const InvalidSyncTableError& e) {
      EXPECT_STREQ(e.what(), "Invalid sync table: exercise_logs") << name;
    }
    EXPECT_TRUE(sql_.statements.empty()) << name;
  }
}

TEST_F(BookkeepingTest, PendingRowsExcludeOnlyDeadLetters) {
  // Of these three, just the first should be listed: the second has a dead entry and the third is
  // not flagged.
  addRoutine("counting", 1);
  addRoutine("dead", 1);
  addRoutine("clean", 0);
  addEntry("routines", "counting", 4, std::nullopt);
  addEntry("routines", "dead", 10, 1000);
  // An entry of another table with the same id does not hide the row.
  addRoutine("shared", 1);
  addEntry("routine_days", "shared", 10, 1000);
  EXPECT_EQ(pendingIds("routines"), (std::vector<std::string>{"counting", "shared"}));

  const auto counts = run(countPendingSync(db_));
  ASSERT_TRUE(counts.has_value());
  // The comparison includes the order of the tables. The 2 for routines stands for counting and
  // shared; dead is flagged too but left out.
  EXPECT_EQ(*counts, (PendingCounts{{"profiles", 0},
                                    {"professional_clients", 0},
                                    {"routines", 2},
                                    {"routine_days", 0},
                                    {"exercises", 0},
                                    {"exercise_sets", 0}}));
}

TEST_F(BookkeepingTest, PendingRowsComeWithStoredColumnNamesAndValues) {
  addRoutine("r1", 1);
  const auto rows = run(getPendingSync(db_, "routines"));
  ASSERT_EQ(rows.size(), 1u);
  // Names are the stored snake-case ones, and the flag comes back as the raw integer rather than a
  // bool, which is the form clearPushedRows expects.
  EXPECT_EQ(rows[0].columnName(0), "id");
  EXPECT_EQ(std::get<std::int64_t>(*rows[0].find("pending_sync")), 1);
  EXPECT_EQ(std::get<std::int64_t>(*rows[0].find("created_at")), 1);
}

TEST_F(BookkeepingTest, EditingADeadLetteredRowRevivesItWithNoAttemptsCounted) {
  addRoutine("r1", 1);
  addEntry("routines", "r1", 10, 5000);
  // Shows that the entry really hides the row first; otherwise the check after the edit would
  // prove nothing.
  ASSERT_TRUE(pendingIds("routines").empty());
  run(markPendingSync(db_, "routines", "r1"));
  EXPECT_EQ(pendingIds("routines"), std::vector<std::string>{"r1"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters"), 0);
}

TEST_F(BookkeepingTest, AttemptsCountUpThenTheRowIsDeadLettered) {
  addRoutine("r1", 1);
  EXPECT_EQ(run(markRowAttempt(db_, "routines", "r1")), 1);
  EXPECT_EQ(run(markRowAttempt(db_, "routines", "r1")), 2);
  // Moves the clock on between the attempts and the dead-lettering. It then stands still, so
  // deadAt must read back equal to it, which checks that writing and reading use the same unit.
  clock_.advance(std::chrono::milliseconds(1234));
  run(deadLetterRow(db_, "routines", "r1", "new row violates row-level security policy"));
  // Only an existing entry is marked.
  run(deadLetterRow(db_, "routines", "nobody", "ignored"));

  const auto dead = run(getDeadLetteredRows(db_));
  ASSERT_EQ(dead.size(), 1u);
  EXPECT_EQ(dead[0].table, "routines");
  EXPECT_EQ(dead[0].rowId, "r1");
  EXPECT_EQ(dead[0].attempts, 2);
  EXPECT_EQ(dead[0].lastError, "new row violates row-level security policy");
  EXPECT_EQ(dead[0].deadAt, clock_.wallNow());
  EXPECT_TRUE(pendingIds("routines").empty());
}

TEST_F(BookkeepingTest, DeadLettersListNewestFirst) {
  addEntry("routines", "old", 10, 1000);
  addEntry("exercises", "new", 10, 3000);
  // Has no dead_at, so it must not appear in the list at all.
  addEntry("profiles", "counting", 3, std::nullopt);
  const auto dead = run(getDeadLetteredRows(db_));
  ASSERT_EQ(dead.size(), 2u);
  EXPECT_EQ(dead[0].rowId, "new");
  EXPECT_EQ(dead[1].rowId, "old");
}

TEST_F(BookkeepingTest, RetryForgetsOnlyDeadEntries) {
  addEntry("routines", "dead", 10, 1000);
  addEntry("routines", "counting", 3, std::nullopt);
  // Both rows are named in the request, yet the counting entry has to survive with its attempts.
  run(retryDeadLetteredRows(db_, {{"routines", "dead"}, {"routines", "counting"}}));
  EXPECT_EQ(column("SELECT row_id FROM sync_dead_letters"), std::vector<std::string>{"counting"});
}

TEST_F(BookkeepingTest, ClearPendingSyncStampsSyncedAtAndForgetsTheEntry) {
  addRoutine("r1", 1);
  addEntry("routines", "r1", 3, std::nullopt);
  run(clearPendingSync(db_, "routines", "r1"));
  const auto row = rows("SELECT pending_sync, synced_at FROM routines").at(0);
  EXPECT_EQ(fromSql<std::int64_t>(row.at(0)), 0);
  // synced_at is compared in whole seconds, the unit clearPendingSync stores.
  EXPECT_EQ(fromSql<std::int64_t>(row.at(1)), toEpochSeconds(clock_.wallNow()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters"), 0);
}

TEST_F(BookkeepingTest, HardDeleteRemovesRowAndEntry) {
  addRoutine("r1", 1);
  addEntry("routines", "r1", 3, std::nullopt);
  run(hardDeleteRow(db_, "routines", "r1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters"), 0);
}

TEST_F(BookkeepingTest, CountsAreNullNotZerosWhenAQueryFails) {
  // routine_days is fourth in push order, so three counts have already succeeded when the query
  // fails, and they must not leak out as a partial result.
  exec("DROP TABLE routine_days");
  EXPECT_EQ(run(countPendingSync(db_)), std::nullopt);
  EXPECT_TRUE(logged("[db] countPendingSync failed:"));
  EXPECT_TRUE(run(getPendingSync(db_, "routine_days")).empty());
  EXPECT_TRUE(logged("[db] getPendingSync(routine_days) failed:"));
}

TEST_F(BookkeepingTest, HostileIdsAreBoundNeverSpliced) {
  // Spliced into the text, this id would turn the condition into id = 'r1' OR '1'='1', which
  // matches every row and would flag r1 as well.
  const std::string hostile = "r1' OR '1'='1";
  addRoutine("r1", 0);
  addRoutine(hostile, 0);
  run(markPendingSync(db_, "routines", hostile));
  EXPECT_EQ(pendingIds("routines"), std::vector<std::string>{hostile});
  for (const auto& statement : sql_.statements)
    EXPECT_EQ(statement.find(hostile), std::string::npos);
}

TEST_F(BookkeepingTest, SwallowingOperationsLogTheirFailureWithTheRow) {
  exec("DROP TABLE routines");
  // These three calls must return normally, leaving the log as the sole trace of the failure.
  run(markPendingSync(db_, "routines", "r1"));
  run(clearPendingSync(db_, "routines", "r1"));
  run(hardDeleteRow(db_, "routines", "r1"));
  EXPECT_TRUE(logged("[db] markPendingSync(routines, r1) failed: "));
  EXPECT_TRUE(logged("[db] clearPendingSync(routines, r1) failed: "));
  EXPECT_TRUE(logged("[db] hardDeleteRow(routines, r1) failed: "));
  // Unlike the calls above, the discard passes its database error on to the caller.
  EXPECT_THROW(run(discardPendingChange(db_, "routines", "r1")), std::exception);
}

// Pushes four rows with different fates: one untouched, one edited, one deleted, and one untouched
// with a null column.
TEST_F(BookkeepingTest, PushedRowsClearOnlyWhereTheirPushedValuesStillStand) {
  for (const char* id : {"same", "edited", "deleted", "same-null"})
    addRoutine(id, 1);
  // Leaves client_id null in same-null alone, so that row is cleared only if nulls compare as
  // equal.
  exec("UPDATE routines SET client_id = 'c' WHERE id <> 'same-null'");
  addEntry("routines", "same", 3, std::nullopt);
  addEntry("routines", "edited", 3, std::nullopt);
  // Taken before the edits below, so it holds the values as they were pushed.
  auto pushed = run(getPendingSync(db_, "routines"));
  ASSERT_EQ(pushed.size(), 4u);

  // Saved while the upsert was in flight.
  exec("UPDATE routines SET name = 'Renamed', pending_sync = 1 WHERE id = 'edited'");
  exec("DELETE FROM routines WHERE id = 'deleted'");
  auto cleared = run(clearPushedRows(db_, "routines", pushed));
  // The order in which RETURNING yields rows is not defined, so the ids are sorted before
  // comparing.
  std::sort(cleared.begin(), cleared.end());
  EXPECT_EQ(cleared, (std::vector<std::string>{"same", "same-null"}));
  EXPECT_EQ(pendingIds("routines"), std::vector<std::string>{"edited"});
  // The two stamped rows are same and same-null; edited has not been stamped.
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE synced_at IS NOT NULL"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters WHERE row_id = 'same'"), 0);
  // The edited row keeps its attempt count along with its flag, because its entry is dropped only
  // when the row is cleared.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters WHERE row_id = 'edited'"), 1);
  EXPECT_THROW(run(clearPushedRows(db_, "exercise_logs", pushed)), InvalidSyncTableError);
}

}  // namespace
}  // namespace kovra::db
