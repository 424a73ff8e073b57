/*
 * Checks discardPendingChange on a bootstrapped database for rows that were never synced, rows
 * that were synced and ids that no longer exist. What decides between them is synced_at: NULL
 * removes the row with its tree, a value only resets the row. addRoutineTree builds a tree of
 * fixed shape with predictable ids and a dead-letter entry per row, so tests can tell from counts
 * and ids what was removed.
 */
#include "src/lib/db/discard_pending_change.h"

#include <gtest/gtest.h>

#include "src/lib/db/mirror_test_fixture.h"
#include "src/lib/db/query_error.h"

namespace kovra::db {
namespace {

class DiscardTest : public MirrorTest {
 protected:
  // The tables must exist before a test inserts rows; a failed assertion here keeps the test body
  // from running.
  void SetUp() override { ASSERT_TRUE(bootstrap()); }

  // A routine with two days (one tombstoned), each with an exercise and two sets,
  // and a dead-letter entry on every row. `synced` stamps every row as synchronised.
  void addRoutineTree(const std::string& routine, bool synced) {
    // One value serves the whole tree: NULL is what the discard reads as never synced.
    const SqlValue syncedAt = synced ? SqlValue(std::int64_t{100}) : SqlValue();
    exec(
        "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync, "
        "synced_at, deleted_at) VALUES (?, 't', 'R', 1, 1, 1, ?, 50)",
        {routine, syncedAt});
    entry("routines", routine);
    // Ids grow from the parent's id: routine "r" gives r-day-a, r-day-a-ex and r-day-a-ex-set-1,
    // so a prefix selects a whole tree. One tree has 1 routine, 2 days, 2 exercises and 4 sets,
    // which makes 9 rows and 9 entries.
    for (const std::string day : {"a", "b"}) {
      const std::string dayId = routine + "-day-" + day;
      exec(
          "INSERT INTO routine_days (id, routine_id, day_name, \"order\", pending_sync, "
          "synced_at, deleted_at) VALUES (?, ?, 'Day', 0, 1, ?, ?)",
          {dayId, routine, syncedAt, day == "b" ? SqlValue(std::int64_t{60}) : SqlValue()});
      entry("routine_days", dayId);
      const std::string exerciseId = dayId + "-ex";
      exec(
          "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", "
          "pending_sync, synced_at) VALUES (?, ?, 'Squat', 2, '5', 0, 1, ?)",
          {exerciseId, dayId, syncedAt});
      entry("exercises", exerciseId);
      for (int set = 1; set <= 2; ++set) {
        const std::string setId = exerciseId + "-set-" + std::to_string(set);
        exec(
            "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, pending_sync, "
            "synced_at) VALUES (?, ?, ?, '5', 1, ?)",
            {setId, exerciseId, std::int64_t{set}, syncedAt});
        entry("exercise_sets", setId);
      }
    }
  }
  // Needs no matching row in the named table, which lets a test leave an entry for an id that is
  // gone.
  void entry(const std::string& table, const std::string& id) {
    exec(
        "INSERT INTO sync_dead_letters (table_name, row_id, attempts, dead_at) VALUES (?, ?, "
        "10, 1)",
        {table, id});
  }
  // The table name is joined into the SQL because SQLite cannot bind identifiers. Tombstoned rows
  // count too, as deleted_at is not filtered.
  std::int64_t rowsIn(const std::string& table) { return count("SELECT COUNT(*) FROM " + table); }
};

TEST_F(DiscardTest, ANeverSyncedRoutineGoesWithItsWholeTreeAndEntries) {
  addRoutineTree("new", false);
  // A second tree of the same shape must survive, which would show a delete that is not limited to
  // the discarded routine.
  addRoutineTree("other", false);
  run(discardPendingChange(db_, "routines", "new"));
  EXPECT_EQ(column("SELECT id FROM routines"), std::vector<std::string>{"other"});
  EXPECT_EQ(rowsIn("routine_days"), 2);
  EXPECT_EQ(rowsIn("exercises"), 2);
  EXPECT_EQ(rowsIn("exercise_sets"), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters WHERE row_id LIKE 'new%'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters WHERE row_id LIKE 'other%'"), 9);
}

// A discard cut short (here: the routine's own row refused) leaves the whole
// tree as it was, not a routine without its days.
TEST_F(DiscardTest, ADiscardThatFailsPartWayChangesNothing) {
  addRoutineTree("new", false);
  // Leaves are deleted first, so sets, exercises and days are already gone when the routine's
  // delete is refused. RAISE(ABORT) undoes only its own statement; the other rows come back only
  // because the surrounding transaction is rolled back.
  exec("CREATE TRIGGER refuse BEFORE DELETE ON routines BEGIN SELECT RAISE(ABORT, 'no'); END");
  // Compared as a difference, so transactions from the setup do not matter.
  const auto transactionsBefore = sql_.transactions;
  EXPECT_THROW(run(discardPendingChange(db_, "routines", "new")), QueryError);
  EXPECT_EQ(sql_.transactions, transactionsBefore + 1);
  EXPECT_EQ(rowsIn("routines"), 1);
  EXPECT_EQ(rowsIn("routine_days"), 2);
  EXPECT_EQ(rowsIn("exercises"), 2);
  EXPECT_EQ(rowsIn("exercise_sets"), 4);
  EXPECT_EQ(rowsIn("sync_dead_letters"), 9);
}

TEST_F(DiscardTest, ANeverSyncedDayOrExerciseTakesOnlyWhatIsBelowIt) {
  addRoutineTree("r", false);
  // Removes one day, one exercise and two sets. Day b stays although it is tombstoned, because
  // only ids under the discarded row are selected.
  run(discardPendingChange(db_, "routine_days", "r-day-a"));
  EXPECT_EQ(column("SELECT id FROM routine_days"), std::vector<std::string>{"r-day-b"});
  EXPECT_EQ(column("SELECT id FROM exercises"), std::vector<std::string>{"r-day-b-ex"});
  EXPECT_EQ(rowsIn("exercise_sets"), 2);
  // Going one level lower, the exercise takes its two sets along but leaves its day and the
  // routine.
  run(discardPendingChange(db_, "exercises", "r-day-b-ex"));
  EXPECT_EQ(rowsIn("exercises"), 0);
  EXPECT_EQ(rowsIn("exercise_sets"), 0);
  EXPECT_EQ(rowsIn("routines"), 1);
}

TEST_F(DiscardTest, ASyncedTombstonedRoutineComesBack) {
  addRoutineTree("r", true);
  run(discardPendingChange(db_, "routines", "r"));
  // The routine started with pending_sync 1 and deleted_at 50; both must be reset for it to show
  // as live again.
  const auto row = rows("SELECT pending_sync, deleted_at FROM routines WHERE id = 'r'").at(0);
  EXPECT_EQ(fromSql<std::int64_t>(row.at(0)), 0);
  EXPECT_TRUE(native::sql::isNull(row.at(1)));
  // Only the routine's own entry goes, since the reset path does not walk the tree.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters WHERE table_name = 'routines'"), 0);
  // Its children keep their own pending state.
  EXPECT_EQ(rowsIn("routine_days"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routine_days WHERE pending_sync = 1"), 2);
}

TEST_F(DiscardTest, TheProfileIsNeverDeletedOnlyClearedOfItsFlag) {
  // synced_at is not given, so the row looks never synced; the profile must still take the reset
  // path instead of being deleted.
  exec(
      "INSERT INTO profiles (id, email, role, created_at, pending_sync) VALUES ('me', 'a@b.c', "
      "'trainer', 1, 1)");
  entry("profiles", "me");
  run(discardPendingChange(db_, "profiles", "me"));
  // count returns the first cell of the result, so this reads the flag itself.
  EXPECT_EQ(count("SELECT pending_sync FROM profiles WHERE id = 'me'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters"), 0);
}

TEST_F(DiscardTest, AnIdThatNoLongerExistsOnlyLosesItsEntry) {
  // Neither id has a row in exercise_sets, so the discard finds nothing to reset and deletes just
  // the entry. The second entry, in the same table, shows that the row id is matched as well.
  entry("exercise_sets", "gone");
  entry("exercise_sets", "kept");
  run(discardPendingChange(db_, "exercise_sets", "gone"));
  EXPECT_EQ(column("SELECT row_id FROM sync_dead_letters"), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace kovra::db
