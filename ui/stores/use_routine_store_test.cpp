/*
 * Runs the routine store against local SQL tables seeded by the fixture, then checks both the rows
 * left behind and the state the store publishes. Creates, edits, copies and activations are
 * written locally with pending_sync = 1, and a background sync follows once clock_.runReady() lets
 * queued work run. A structure save takes the other direction: the scripted server must accept it
 * first, and the local rows are then rewritten as already synchronised. Failure tests compare the
 * tables before and after, so a half-finished write shows up as a difference. The fake clock reads
 * 1700000000 until a test advances it.
 */
#include "ui/stores/use_routine_store.h"

#include <gtest/gtest.h>

#include <set>

#include "base/async/testing/run_until.h"
#include "routines/day_naming.h"
#include "routines/set_rules.h"
#include "ui/stores/store_test_fixture.h"

namespace kovra::ui::stores {
namespace {

using testing::null;
using SqlValue = native::sql::SqlValue;

constexpr const char* kTrainer = "trainer-1";

// Adds the shared "Legs" data and two query helpers to the store fixture. GoogleTest builds a new
// fixture object for each test, so counters such as backgroundSyncs_ start afresh.
class RoutineStoreTest : public testing::StoreTest {
 protected:
  // "Legs" for client-a: two days (token-named Monday, then "Push" on Wednesday),
  // a deleted day, exercises with sets out of order, a deleted set and a set-less exercise.
  void addLegs() {
    // Created at 1699990000, which is 10000 seconds before the fake clock's 1700000000. It belongs
    // to client-a, so a copy made without a client has an assignment to drop.
    addRoutine("r-legs", kTrainer, SqlValue(std::string("client-a")), "Legs", 1699990000);
    // Inserted before Monday but with order 1, so a load that relied on insertion order would put
    // the days the wrong way round.
    addDay("d-push", "r-legs", "Push", std::int64_t{3}, 1);
    addDay("d-mon", "r-legs", "day-0", null(), 0);
    addDay("d-gone", "r-legs", "Gone", null(), 2, std::int64_t{1699999999});
    addExercise("e-squat", "d-mon", "Squat", 3, "8", 0);
    // Gets no addSet call on purpose: its count of 3 and reps "8-10" are all there is to build
    // editable sets from.
    addExercise("e-plank", "d-mon", "Plank", 3, "8-10", 1);
    addExercise("e-bench", "d-push", "Bench", 2, "5", 0);
    // Set 2 goes in before set 1, so the right sequence can only come from set_number.
    addSet("s-2", "e-squat", 2, "8", "working");
    addSet("s-1", "e-squat", 1, "12", "warmup");
    addSet("s-3", "e-squat", 3, "8", "odd-type");
    // Set number 4 is deleted, so Squat has four rows but three live sets. Tests that count copies
    // depend on this difference.
    addSet("s-x", "e-squat", 4, "1", "working", std::int64_t{1699999999});
    addSet("s-b", "e-bench", 1, "5", "working");
  }
  // Counts pending rows over the whole table, not for one routine. It therefore equals the number
  // of new rows only while the seeded rows are not pending. The table name is concatenated because
  // SQL cannot bind an identifier as a parameter.
  std::int64_t pending(const std::string& table) {
    return count("SELECT COUNT(*) FROM " + table + " WHERE pending_sync = 1");
  }
  // Takes a snapshot of the ids, deleted rows included because the query has no filter. A test
  // calls it before acting and can then tell new ids from old ones.
  std::set<std::string> ids(const std::string& table) {
    const auto list = column("SELECT id FROM " + table);
    return {list.begin(), list.end()};
  }
};

TEST_F(RoutineStoreTest, TheDetailHoldsDaysExercisesAndSetsInOrderWithoutDeletedRows) {
  addLegs();
  run(routines().loadRoutineDetail("r-legs"));
  // A reference into the store's state, not a copy, so it has to be read before another call
  // replaces the current routine.
  const auto& detail = routines().state().currentRoutine;
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->name, "Legs");
  EXPECT_EQ(detail->client_id, "client-a");
  // The column holds Unix seconds and the state holds ISO text in UTC: 1700000000 is 22:13:20, and
  // 10000 seconds (2 h 46 min 40 s) earlier is 19:26:40.
  EXPECT_EQ(detail->created_at, "2023-11-14T19:26:40.000Z");
  // Three days were added; d-gone has a deletion time and must not appear. The ASSERT stops the
  // test here, because the indexing below would be out of range on a shorter list.
  ASSERT_EQ(detail->routine_days.size(), 2u);
  EXPECT_EQ(detail->routine_days[0].id, "d-mon");
  EXPECT_EQ(detail->routine_days[0].weekday, std::nullopt);
  EXPECT_EQ(detail->routine_days[1].id, "d-push");
  ASSERT_EQ(detail->routine_days[0].exercises.size(), 2u);
  const auto& squat = detail->routine_days[0].exercises[0];
  EXPECT_EQ(squat.name, "Squat");
  ASSERT_EQ(squat.exercise_sets.size(), 3u);
  EXPECT_EQ(squat.exercise_sets[0].id, "s-1");
  EXPECT_EQ(squat.exercise_sets[0].set_type, "warmup");
  EXPECT_EQ(squat.exercise_sets[1].id, "s-2");
  EXPECT_EQ(squat.exercise_sets[2].set_type, "working");  // an unknown type reads as working
  EXPECT_TRUE(detail->routine_days[0].exercises[1].exercise_sets.empty());
  EXPECT_FALSE(routines().state().isLoadingDetail);

  // Adapts the fixture's translator to the lookup dayLabel expects, so the labels below are built
  // from translated weekday names.
  const routines::MessageLookup english = [this](std::string_view key) {
    return translator_.translate(key);
  };
  // The stored name "day-0" is a token that counts from Monday as 0. It is translated, and the
  // fallback "Day 1" stays unused.
  EXPECT_EQ(routines::dayLabel(detail->routine_days[0].day_name, detail->routine_days[0].weekday,
                               "Day 1", english),
            "Monday");
  // The weekday column counts from Monday as 1, unlike the token, so 3 gives Wednesday. A real
  // name is kept and the weekday is added after it.
  EXPECT_EQ(routines::dayLabel(detail->routine_days[1].day_name, detail->routine_days[1].weekday,
                               "Day 2", english),
            "Push · Wednesday");
}

// Covers both sources of editable sets: Plank has no set rows and gets them made up from its own
// count, while Squat's stored rows are converted.
TEST_F(RoutineStoreTest, AnExerciseWithoutSetRowsEditsAsItsCountOfWorkingSets) {
  addLegs();
  run(routines().loadRoutineDetail("r-legs"));
  const auto& day = routines().state().currentRoutine->routine_days[0];
  const auto plank = editableSetsOf(day.exercises[1]);
  ASSERT_EQ(plank.size(), 3u);
  // Collects the ids of the made-up sets. Three different ids must come out, since an editor could
  // not tell sets with equal ids apart.
  std::set<std::string> ids;
  for (std::size_t i = 0; i < plank.size(); ++i) {
    // Set numbers start at 1 while the index starts at 0, so plank[0] must be number 1 and
    // plank[2] number 3.
    EXPECT_EQ(plank[i].setNumber, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(plank[i].reps, "8-10");
    EXPECT_EQ(plank[i].setType, routines::SetType::Working);
    EXPECT_EQ(plank[i].weight, "60 kg");
    ids.insert(plank[i].id);
  }
  EXPECT_EQ(ids.size(), 3u);
  // A warm-up of 12 and two working sets of 8 summarise as 3 sets of "8".
  const auto squat = editableSetsOf(day.exercises[0]);
  ASSERT_EQ(squat.size(), 3u);
  EXPECT_EQ(squat[0].setType, routines::SetType::Warmup);
  // The warm-up counts towards the number of sets, giving 3, but its 12 reps do not become the
  // summary's reps.
  const auto summary = routines::summarizeSets(squat);
  EXPECT_EQ(summary.sets, 3);
  EXPECT_EQ(summary.reps, "8");
}

// A deleted row and an id that never existed must look the same to the caller: the same failure,
// the same stored message, and the loading flag cleared on the failure path too.
TEST_F(RoutineStoreTest, AMissingOrDeletedRoutineIsNotFoundAndTheMessageIsKept) {
  addRoutine("r-old", kTrainer, null(), "Old", 1699990000);
  exec("UPDATE routines SET deleted_at = 1699999000 WHERE id = 'r-old'");
  for (const std::string id : {"r-old", "r-none"}) {
    EXPECT_EQ(failureOf(routines().loadRoutineDetail(id)), "Routine not found");
    EXPECT_EQ(routines().state().error, "Routine not found");
    EXPECT_FALSE(routines().state().isLoadingDetail);
  }
}

// Four routines separate the filters: r-3 fails on the trainer, r-4 on the deletion time, and r-2
// is left out of the backlog because it has a client.
TEST_F(RoutineStoreTest, ListsHoldTheTrainersLiveRoutinesNewestFirstAndTheTemplatesApart) {
  addRoutine("r-1", kTrainer, null(), "Template", 1699000000);
  addRoutine("r-2", kTrainer, SqlValue(std::string("client-a")), "Assigned", 1699500000);
  addRoutine("r-3", "someone-else", null(), "Not mine", 1699600000);
  addRoutine("r-4", kTrainer, null(), "Deleted", 1699700000);
  exec("UPDATE routines SET deleted_at = 1699800000 WHERE id = 'r-4'");
  run(routines().loadRoutines(kTrainer));
  run(routines().loadBacklogRoutines(kTrainer));
  const auto& state = routines().state();
  ASSERT_EQ(state.routines.size(), 2u);
  // r-2 was created at 1699500000 and r-1 at 1699000000, so the newer one comes first although it
  // was inserted second.
  EXPECT_EQ(state.routines[0].id, "r-2");
  EXPECT_EQ(state.routines[1].id, "r-1");
  ASSERT_EQ(state.backlogRoutines.size(), 1u);
  EXPECT_EQ(state.backlogRoutines[0].id, "r-1");
  EXPECT_FALSE(state.isLoadingRoutines);

  // Held lists refresh in place: a sync's reload never shows the placeholders.
  bool loadingSeen = false;
  // The |= latches the flag, so even a loading state that is switched on and off again within one
  // reload is caught. The callback reads the store's live state through the reference taken above.
  auto subscription = routines().subscribe([&] { loadingSeen |= state.isLoadingRoutines; });
  run(routines().loadRoutines(kTrainer));
  run(routines().loadBacklogRoutines(kTrainer));
  EXPECT_FALSE(loadingSeen);
}

// Follows one routine through its whole life. The sync counter must rise by exactly one for each
// write: 1 after the create, 2 after the edit, 3 after the delete.
TEST_F(RoutineStoreTest, CreateEditAndDeleteAreWrittenLocallyPendingWithABackgroundSyncEach) {
  const std::string id = run(routines().createRoutine(
      NewRoutine{kTrainer, std::nullopt, "Push day", std::string("strength")}));
  // Lets the queued background sync run; the counter is read after this step.
  clock_.runReady();
  EXPECT_EQ(backgroundSyncs_, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = ? AND pending_sync = 1 AND "
                  "is_active = 0 AND client_id IS NULL AND progression_type = 'strength' AND "
                  "created_at = 1700000000",
                  {id}),
            1);
  // No load was called, so the create itself has to bring the list in the state up to date.
  ASSERT_EQ(routines().state().routines.size(), 1u);
  EXPECT_EQ(routines().state().routines[0].name, "Push day");

  // Moves the clock from 1700000000 to 1700000060, so the new updated_at can be told from the
  // creation time.
  clock_.advance(std::chrono::seconds(60));
  RoutinePatch patch;
  patch.name = "Pull day";
  // Assigning an empty optional is a request to clear the column: "strength" must become NULL, not
  // stay as it was.
  patch.progression_type = std::optional<std::string>();
  run(routines().updateRoutine(id, patch));
  clock_.runReady();
  EXPECT_EQ(backgroundSyncs_, 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = ? AND name = 'Pull day' AND "
                  "progression_type IS NULL AND updated_at = 1700000060 AND pending_sync = 1",
                  {id}),
            1);
  EXPECT_EQ(routines().state().routines[0].name, "Pull day");
  EXPECT_EQ(routines().state().routines[0].progression_type, std::nullopt);
  EXPECT_EQ(routines().state().routines[0].updated_at, "2023-11-14T22:14:20.000Z");

  // Pushed meanwhile: now the delete is a tombstone for the server.
  exec("UPDATE routines SET pending_sync = 0, synced_at = 1700000061 WHERE id = ?", {id});
  // The row must survive with deleted_at set and be pending again, because the server holds a copy
  // and has to learn of the delete. A row that was never pushed is handled differently, as the
  // Draft test shows.
  run(routines().deleteRoutine(id));
  clock_.runReady();
  EXPECT_EQ(backgroundSyncs_, 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = ? AND deleted_at IS NOT NULL AND "
                  "pending_sync = 1",
                  {id}),
            1);
  // The tombstone is still in the table but no longer in the list.
  EXPECT_TRUE(routines().state().routines.empty());
}

// The write and the sync are separate outcomes. When the sync fails, the row stays pending and the
// user-facing error stays empty; the log alone records it.
TEST_F(RoutineStoreTest, AFailedBackgroundSyncIsOnlyLoggedAndTheWriteStands) {
  backgroundSyncFails_ = true;
  const std::string id =
      run(routines().createRoutine(NewRoutine{kTrainer, std::nullopt, "Kept", std::nullopt}));
  clock_.runReady();
  EXPECT_EQ(backgroundSyncs_, 1);
  EXPECT_TRUE(logged("[routineStore] background sync failed:"));
  EXPECT_FALSE(routines().state().error);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = ? AND pending_sync = 1", {id}), 1);
}

// With no server copy there is nobody to tell about the delete, so the rows are removed outright
// instead of being kept as tombstones.
TEST_F(RoutineStoreTest, DeletingARoutineThatNeverSynchronisedLeavesNothingPending) {
  const std::string id =
      run(routines().createRoutine(NewRoutine{kTrainer, std::nullopt, "Draft", std::nullopt}));
  // Children are inserted directly, since createRoutine is given no days. The column name is
  // quoted because ORDER is an SQL keyword.
  exec(
      "INSERT INTO routine_days (id, routine_id, day_name, \"order\", pending_sync) VALUES "
      "('d-draft', ?, 'Day', 0, 1)",
      {id});
  exec(
      "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", pending_sync) "
      "VALUES ('e-draft', 'd-draft', 'Row', 1, '5', 0, 1)");
  // An earlier failed push left this entry. It has to go with the routine, or it would keep
  // reporting a problem for a row that no longer exists.
  exec("INSERT INTO sync_dead_letters (table_name, row_id, attempts) VALUES ('routines', ?, 2)",
       {id});
  // Opens the routine first, so that the delete has a current routine to clear from the state.
  run(routines().loadRoutineDetail(id));
  run(routines().deleteRoutine(id));
  for (const char* table : {"routines", "routine_days", "exercises", "exercise_sets"})
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters"), 0);
  EXPECT_FALSE(routines().state().currentRoutine);
  EXPECT_TRUE(routines().state().routines.empty());
}

TEST_F(RoutineStoreTest, DuplicatingGivesEveryRowANewIdAndLeavesTheSourceUntouched) {
  addLegs();
  // A text dump of the tables, used twice below: to prove that new ids do not occur in it, and to
  // prove that the source has not changed.
  const std::string before = dumpRoutineTables();
  const auto sourceIds = ids("routines");
  const std::string copy = run(routines().duplicateRoutine("r-legs", kTrainer));
  clock_.runReady();

  // One sync for the whole copy, although ten rows were written (1 routine, 2 days, 3 exercises, 4
  // sets).
  EXPECT_EQ(backgroundSyncs_, 1);
  EXPECT_FALSE(sourceIds.contains(copy));
  // The source belongs to client-a, but a copy made without naming a client is an unassigned,
  // inactive template.
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = ? AND name = 'Legs (copy)' AND "
                  "client_id IS NULL AND is_active = 0 AND pending_sync = 1",
                  {copy}),
            1);
  // Only the live rows are copied: 2 days, 3 exercises, 4 sets, all pending and all new.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM routine_days WHERE routine_id = ? AND pending_sync = 1", {copy}),
      2);
  EXPECT_EQ(pending("exercises"), 3);
  EXPECT_EQ(pending("exercise_sets"), 4);
  for (const char* table : {"routine_days", "exercises", "exercise_sets"}) {
    const auto fresh = column(std::string("SELECT id FROM ") + table + " WHERE pending_sync = 1");
    for (const auto& id : fresh) {
      // Searches for the id followed by a bar, so a new id that is merely the beginning of a
      // longer old one does not count as reuse.
      EXPECT_EQ(before.find(id + "|"), std::string::npos) << table << " reuses " << id;
    }
  }
  // Loads the copy through the store as well, so order, weekday, reps and weight are checked as a
  // user would see them and not just counted.
  run(routines().loadRoutineDetail(copy));
  const auto& detail = *routines().state().currentRoutine;
  ASSERT_EQ(detail.routine_days.size(), 2u);
  EXPECT_EQ(detail.routine_days[1].day_name, "Push");
  EXPECT_EQ(detail.routine_days[1].weekday, 3);
  EXPECT_EQ(detail.routine_days[0].exercises[0].exercise_sets.size(), 3u);
  EXPECT_EQ(detail.routine_days[0].exercises[0].exercise_sets[0].reps, "12");
  EXPECT_EQ(detail.routine_days[0].exercises[0].weight, "60 kg");

  // The source's own rows are exactly as they were.
  exec("DELETE FROM exercise_sets WHERE pending_sync = 1");
  // The seeded rows are not pending, so deleting the pending ones strips away exactly the copy.
  // Children go before their parents, and what remains must equal the first dump.
  exec("DELETE FROM exercises WHERE pending_sync = 1");
  exec("DELETE FROM routine_days WHERE pending_sync = 1");
  exec("DELETE FROM routines WHERE pending_sync = 1");
  EXPECT_EQ(dumpRoutineTables(), before);
}

// Fixes the naming rule: "Legs (copy)" first, then "Legs (copy 2)" because that name is taken. A
// copy made for a client keeps the plain name.
TEST_F(RoutineStoreTest, CopiesAreNamedAfterTheSourceAndCountedWhileTheNameIsTaken) {
  addRoutine("r-legs", kTrainer, null(), "Legs", 1699990000);
  const std::string first = run(routines().duplicateRoutine("r-legs", kTrainer));
  const std::string second = run(routines().duplicateRoutine("r-legs", kTrainer));
  const std::string forClient =
      run(routines().duplicateRoutine("r-legs", kTrainer, std::string("client-b")));
  EXPECT_EQ(column("SELECT name FROM routines WHERE id = ?", {first}).at(0), "Legs (copy)");
  EXPECT_EQ(column("SELECT name FROM routines WHERE id = ?", {second}).at(0), "Legs (copy 2)");
  EXPECT_EQ(column("SELECT name FROM routines WHERE id = ? AND client_id = 'client-b'", {forClient})
                .at(0),
            "Legs");
  // The source plus three copies. The list is current without an explicit load.
  EXPECT_EQ(routines().state().routines.size(), 4u);
}

TEST_F(RoutineStoreTest, ADuplicateThatFailsHalfWayRemovesWhatItInserted) {
  addLegs();
  const std::string before = dumpRoutineTables();
  // Fails the copy late: sets hang under exercises, which hang under days. RAISE(ABORT) undoes
  // just the failing statement in SQLite, so rows from earlier statements would stay unless the
  // store undoes them.
  exec(
      "CREATE TRIGGER refuse_sets BEFORE INSERT ON exercise_sets BEGIN "
      "SELECT RAISE(ABORT, 'disk full'); END");
  const std::string failure = failureOf(routines().duplicateRoutine("r-legs", kTrainer));
  EXPECT_NE(failure.find("disk full"), std::string::npos);
  EXPECT_EQ(dumpRoutineTables(), before);
  // The caller's failure carries the database text, while the state carries a general message fit
  // for the screen.
  EXPECT_EQ(routines().state().error, "Something went wrong. Please try again.");
  EXPECT_EQ(backgroundSyncs_, 0);
}

// Even when nothing could be cleaned up afterwards (deletes refused too), a
// failed copy leaves no trace: it was never half written.
TEST_F(RoutineStoreTest, ADuplicateIsWrittenWholeOrNotAtAll) {
  addLegs();
  const std::string before = dumpRoutineTables();
  exec(
      "CREATE TRIGGER refuse_sets BEFORE INSERT ON exercise_sets BEGIN "
      "SELECT RAISE(ABORT, 'disk full'); END");
  // A rollback fires no delete triggers, so this second trigger defeats cleaning up by DELETE but
  // does not hinder a transaction.
  exec(
      "CREATE TRIGGER refuse_day_deletes BEFORE DELETE ON routine_days BEGIN "
      "SELECT RAISE(ABORT, 'locked'); END");
  EXPECT_NE(failureOf(routines().duplicateRoutine("r-legs", kTrainer)).find("disk full"),
            std::string::npos);
  EXPECT_EQ(dumpRoutineTables(), before);
}

// In Assign mode the template row itself goes to the first client, and each further client gets a
// copy of its own.
TEST_F(RoutineStoreTest, AssigningATemplateToThreeClientsGivesItToTheFirstAndCopiesToTheOthers) {
  addRoutine("r-tpl", kTrainer, null(), "Template", 1699990000);
  addDay("d-1", "r-tpl", "Day", std::int64_t{1}, 0);
  // The last argument makes this routine active, so client-b has something to be switched off when
  // the new routine arrives.
  addRoutine("r-old", kTrainer, SqlValue(std::string("client-b")), "Old", 1699000000, true, true);
  AssignOptions options;
  options.trainerId = kTrainer;
  options.mode = AssignMode::Assign;
  // client-a is named twice on purpose: four ids go in and three results are expected, in the
  // order of first appearance.
  const auto results = run(routines().assignRoutineToClients(
      "r-tpl", {"client-a", "client-b", "client-a", "client-c"}, options));

  ASSERT_EQ(results.size(), 3u);
  for (const auto& result : results) {
    EXPECT_TRUE(result.ok) << result.clientId;
    EXPECT_FALSE(result.warning) << result.clientId;
  }
  EXPECT_EQ(results[1].clientId, "client-b");
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = 'r-tpl' AND client_id = 'client-a' "
                  "AND is_active = 1"),
            1);
  for (const char* client : {"client-b", "client-c"}) {
    EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE client_id = ? AND name = 'Template' AND "
                    "id <> 'r-tpl' AND is_active = 1 AND pending_sync = 1",
                    {std::string(client)}),
              1)
        << client;
  }
  // Each copy came with its day; client-b's earlier routine was switched off.
  EXPECT_EQ(count("SELECT COUNT(*) FROM routine_days"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = 'r-old' AND is_active = 0 AND "
                  "pending_sync = 1"),
            1);
}

// In Copy mode the template stays with no client. The count of 3 inactive routines is the template
// plus one copy for c1 and one for c2.
TEST_F(RoutineStoreTest, CopyModeDuplicatesForEveryClientAndAFailureIsReportedPerClient) {
  addRoutine("r-tpl", kTrainer, null(), "Template", 1699990000);
  AssignOptions options;
  options.trainerId = kTrainer;
  options.mode = AssignMode::Copy;
  const auto copies = run(routines().assignRoutineToClients("r-tpl", {"c1", "c2"}, options));
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_TRUE(copies[0].ok && copies[1].ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE name = 'Template' AND is_active = 0"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = 'r-tpl' AND client_id IS NULL"), 1);

  // The task itself does not fail here. The error is placed in the client's own result, so callers
  // must look at ok for each entry.
  const auto missing = run(routines().assignRoutineToClients("r-none", {"c1"}, options));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_FALSE(missing[0].ok);
  EXPECT_EQ(missing[0].error, "Routine not found");
}

TEST_F(RoutineStoreTest, ActivatingSwitchesTheClientsOtherActiveRoutinesOffUnlessKept) {
  addRoutine("r-a", kTrainer, SqlValue(std::string("c1")), "A", 1699000000, true, true);
  addRoutine("r-b", kTrainer, SqlValue(std::string("c1")), "B", 1699100000, true, false);
  addRoutine("r-c", kTrainer, SqlValue(std::string("c2")), "C", 1699200000, true, true);
  run(routines().loadRoutines(kTrainer));
  // The false keeps the other routines as they are, so r-a, r-b and r-c are all active afterwards.
  run(routines().activateRoutine("r-b", "c1", false));
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE is_active = 1"), 3);

  run(routines().activateRoutine("r-b", "c1"));
  // r-a shares client c1 with r-b and is switched off; r-c belongs to c2 and is left alone. The
  // parentheses stop the macro from splitting the braced list at its comma.
  EXPECT_EQ(column("SELECT id FROM routines WHERE is_active = 1 ORDER BY id"),
            (std::vector<std::string>{"r-b", "r-c"}));
  // Switching r-a off is a change in its own right, so it must be pending as well or the server
  // would keep it active.
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = 'r-a' AND pending_sync = 1"), 1);
  for (const auto& routine : routines().state().routines)
    EXPECT_EQ(routine.is_active, routine.id != "r-a") << routine.id;
}

TEST_F(RoutineStoreTest, NamesWithMarkupQuotesRightToLeftTextOrTenThousandCharactersAreKeptAsText) {
  // Each name would do damage in a different place if it were treated as markup or SQL, or cut to
  // a length. The text read back must be equal in full.
  const std::string names[] = {"<script>alert('x')</script>", "Robert'); DROP TABLE routines;--",
                               "\"quoted\" & 'single'", "تمرين الساقين", std::string(10000, 'L')};
  for (const auto& name : names) {
    const std::string id =
        run(routines().createRoutine(NewRoutine{kTrainer, std::nullopt, name, std::nullopt}));
    run(routines().loadRoutineDetail(id));
    EXPECT_EQ(routines().state().currentRoutine->name, name);
  }
  // One row for each of the five names, which also shows that the table is still there.
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines"), 5);
}

TEST_F(RoutineStoreTest, AResetDuringALoadLeavesTheInitialState) {
  addLegs();
  // share() gets the load going without waiting for it; the next line relies on the loading flag
  // already being set.
  auto load = async::share(routines().loadRoutineDetail("r-legs"));
  EXPECT_TRUE(routines().state().isLoadingDetail);
  stores_->reset();
  // Waits, for at most ten seconds, until the load has settled. Only then do the checks show that
  // its late result was not written into the freshly reset state.
  ASSERT_TRUE(async::testing::runUntil([&] { return load.settled(); }, std::chrono::seconds(10)));
  EXPECT_FALSE(routines().state().currentRoutine);
  EXPECT_FALSE(routines().state().isLoadingDetail);
}

// ---- the whole structure -------------------------------------------------

backend::StructureDay structureDay(std::string id, std::string name,
                                   std::optional<std::int64_t> weekday,
                                   std::vector<backend::StructureExercise> exercises) {
  // The day's order is not set here; the saved row is later expected to have order 0, its position
  // in the list.
  backend::StructureDay day;
  day.id = std::move(id);
  day.dayName = std::move(name);
  day.weekday = weekday;
  day.exercises = std::move(exercises);
  return day;
}

// The padded weight is deliberate: the save has to trim " 80 kg " to "80 kg". No set number is
// given either, so numbers have to come from the position in the list.
routines::ExerciseSet exerciseSet(std::string id, std::string reps, routines::SetType type) {
  routines::ExerciseSet set;
  set.id = std::move(id);
  set.reps = std::move(reps);
  set.setType = type;
  set.weight = std::string(" 80 kg ");
  return set;
}

// A replacement for the Legs structure: one new day with an empty name, holding the existing id
// e-squat with three new sets. Reusing that id makes the rewrite deal with a row that already
// exists.
StructureSave legsSave(std::optional<std::string> client) {
  backend::StructureExercise squat;
  squat.id = "e-squat";
  squat.name = "Squat";
  squat.sets = {exerciseSet("s-new-1", "12", routines::SetType::Warmup),
                exerciseSet("s-new-2", " 8 ", routines::SetType::Working),
                exerciseSet("s-new-3", "8", routines::SetType::Working)};
  StructureSave save;
  save.routineId = "r-legs";
  save.patch = backend::StructurePatch{"Legs v2", std::move(client), true, std::string("strength")};
  save.days = {structureDay("d-new", "", 2, {squat})};
  return save;
}

// A structure save is not queued for later. Offline it fails before a request is sent, and the
// local tables stay as they were.
TEST_F(RoutineStoreTest, AStructureSaveOfflineFailsWithOfflineAndChangesNothing) {
  addLegs();
  const std::string before = dumpRoutineTables();
  connectivity_.setOnline(false);
  EXPECT_EQ(failureOf(routines().saveRoutineStructure(legsSave(std::string("client-a")))),
            "OFFLINE");
  EXPECT_TRUE(http_->requests.empty());
  EXPECT_EQ(dumpRoutineTables(), before);
}

TEST_F(RoutineStoreTest, AStructureSaveForARoutineTheServerNeverReceivedLeavesTheMirrorAlone) {
  addLegs();
  const std::string before = dumpRoutineTables();
  // The server answers that it does not know the routine, and the store must turn this into
  // ROUTINE_NOT_SYNCED before touching any local row.
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days",
            backend::testing::FakeTransport::json(
                400, R"({"code":"P0002","message":"routine not found","details":null})"));
  EXPECT_EQ(failureOf(routines().saveRoutineStructure(legsSave(std::string("client-a")))),
            "ROUTINE_NOT_SYNCED");
  EXPECT_EQ(dumpRoutineTables(), before);
}

// The server took the save but the local rewrite failed part-way: the local
// routine keeps its whole old structure, not none.
TEST_F(RoutineStoreTest, ALocalRewriteThatFailsPartWayLeavesTheOldStructureWhole) {
  addLegs();
  // Both server calls succeed, so the only failure left in this test is the local one from the
  // trigger.
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days",
            backend::testing::FakeTransport::json(204, ""));
  http_->on("GET", "/rest/v1/routines",
            backend::testing::FakeTransport::json(200, R"([{"id":"r-legs","is_active":true}])"));
  const auto structure = [&] {
    // Lists ids and routine names, leaving out the sync columns. Sorting by the first column keeps
    // storage order from affecting the comparison.
    return column(
        "SELECT 'day ' || id FROM routine_days UNION ALL SELECT 'exercise ' || id FROM exercises "
        "UNION ALL SELECT 'set ' || id FROM exercise_sets UNION ALL SELECT 'name ' || name FROM "
        "routines ORDER BY 1");
  };
  const auto before = structure();
  exec(
      "CREATE TRIGGER refuse_sets BEFORE INSERT ON exercise_sets BEGIN "
      "SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_NE(failureOf(routines().saveRoutineStructure(legsSave(std::string("client-a"))))
                .find("disk full"),
            std::string::npos);
  // Also covers the name, which must still be "Legs" and not "Legs v2".
  EXPECT_EQ(structure(), before);
}

TEST_F(RoutineStoreTest, ASavedStructureReplacesTheLocalOneAsSynchronised) {
  addLegs();
  addRoutine("r-other", kTrainer, SqlValue(std::string("client-a")), "Other", 1699000000, true,
             true);
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days",
            backend::testing::FakeTransport::json(204, ""));
  // After the save the store asks which routines are active. The reply turns r-other off, which
  // was active locally, so the server's answer has to win.
  http_->on("GET", "/rest/v1/routines",
            backend::testing::FakeTransport::json(
                200, R"([{"id":"r-legs","is_active":true},{"id":"r-other","is_active":false}])"));
  run(routines().saveRoutineStructure(legsSave(std::string("client-a"))));

  // The row is stamped with the fake clock's time and is not pending, because the server already
  // has this version.
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = 'r-legs' AND name = 'Legs v2' AND "
                  "is_active = 1 AND progression_type = 'strength' AND pending_sync = 0 AND "
                  "synced_at = 1700000000"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = 'r-other' AND is_active = 0 AND "
                  "pending_sync = 0"),
            1);
  // The old days (the deleted one too) and everything under them are gone.
  EXPECT_EQ(column("SELECT id FROM routine_days"), (std::vector<std::string>{"d-new"}));
  EXPECT_EQ(column("SELECT id FROM exercises"), (std::vector<std::string>{"e-squat"}));
  // Set numbers follow list order from 1, and " 8 " has been trimmed to "8".
  EXPECT_EQ(column("SELECT id || ':' || set_number || ':' || reps || ':' || set_type FROM "
                   "exercise_sets ORDER BY set_number"),
            (std::vector<std::string>{"s-new-1:1:12:warmup", "s-new-2:2:8:working",
                                      "s-new-3:3:8:working"}));
  // The exercise's own columns are derived from its sets: three in all, and "8" from the working
  // sets, not the warm-up's "12".
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercises WHERE sets = 3 AND reps = '8' AND "
                  "weight = '80 kg' AND pending_sync = 0 AND synced_at IS NOT NULL"),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routine_days WHERE day_name = '' AND weekday = 2 AND "
                  "\"order\" = 0 AND pending_sync = 0"),
            1);
  const auto& detail = routines().state().currentRoutine;
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->name, "Legs v2");
  // r-legs and r-other; the save refreshed the list as well as the open detail.
  EXPECT_EQ(routines().state().routines.size(), 2u);
}

}  // namespace
}  // namespace kovra::ui::stores
