/*
 * Checks the exercise-log store against real rows in the test database. One test covers order,
 * name fallback, programmed targets and set order for one client; the other breaks the database
 * between two loads to see what the state keeps. Rows go in through SQL helpers, and the results
 * are read back from the store's state.
 */
#include "ui/stores/use_exercise_log_store.h"

#include <gtest/gtest.h>

#include "ui/stores/store_test_fixture.h"

namespace kovra::ui::stores {
namespace {

using testing::null;
using SqlValue = native::sql::SqlValue;

class ExerciseLogStoreTest : public testing::StoreTest {
 protected:
  // Leaves actual_sets and actual_reps NULL, so the tests see the defaults of the view, and fixes
  // the weight at '50 kg'. The bound values follow the column list, which puts the snapshot last.
  void addLog(const std::string& id, const std::string& client, SqlValue exercise,
              SqlValue snapshot, std::int64_t completedAt, const std::string& difficulty) {
    exec(
        "INSERT INTO exercise_logs (id, exercise_id, client_id, completed_at, difficulty_level, "
        "actual_sets, actual_reps, actual_weight, notes, exercise_name_snapshot) VALUES (?, ?, ?, "
        "?, ?, NULL, NULL, '50 kg', NULL, ?)",
        {id, exercise, client, completedAt, difficulty, snapshot});
  }
  // The client is fixed to 'c1', so these rows are found only when that client's logs are loaded.
  void addSetLog(const std::string& id, const std::string& log, std::int64_t number,
                 std::int64_t reps) {
    exec(
        "INSERT INTO exercise_set_logs (id, client_id, exercise_log_id, set_number, actual_reps, "
        "actual_weight, logged_at) VALUES (?, 'c1', ?, ?, ?, NULL, 1700000000)",
        {id, log, number, reps});
  }
};

TEST_F(ExerciseLogStoreTest, LogsComeNewestFirstWithWhatWasProgrammedAndTheirSetsInOrder) {
  addRoutine("r1", "t1", SqlValue(std::string("c1")), "R", 1690000000);
  addDay("d1", "r1", "Day", null(), 0);
  addExercise("e-live", "d1", "Squat", 3, "8-10", 0);
  addExercise("e-deleted", "d1", "Lunge", 2, "12", 1, std::int64_t{1695000000});
  addLog("l-old", "c1", SqlValue(std::string("e-live")), null(), 1699000000, "easy");
  addLog("l-new", "c1", SqlValue(std::string("e-deleted")), SqlValue(std::string("Walking lunge")),
         1699900000, "hard");
  // No exercise row has this id and there is no snapshot, which forces the "Unknown" name and
  // empty targets.
  addLog("l-gone", "c1", SqlValue(std::string("e-missing")), null(), 1699500000, "medium");
  // The newest log of all, but of another client: it would come first if the client filter failed.
  addLog("l-other", "c2", null(), null(), 1699950000, "easy");
  // Set 2 goes in before set 1, so insertion order alone would give the wrong result.
  addSetLog("sl-2", "l-old", 2, 7);
  addSetLog("sl-1", "l-old", 1, 8);
  run(exerciseLogs().loadExerciseLogs("c1"));

  const auto& logs = exerciseLogs().state().exerciseLogs;
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0].id, "l-new");
  EXPECT_EQ(logs[0].exercise_name, "Walking lunge");
  EXPECT_EQ(logs[0].sets_programmed, 2);  // a deleted exercise still tells its targets
  EXPECT_EQ(logs[1].exercise_name, "Unknown");
  EXPECT_EQ(logs[1].sets_programmed, std::nullopt);
  EXPECT_EQ(logs[2].exercise_name, "Squat");
  EXPECT_EQ(logs[2].reps_programmed, "8-10");
  EXPECT_EQ(logs[2].weight_programmed, "60 kg");
  EXPECT_EQ(logs[2].sets_completed, 0);
  EXPECT_EQ(logs[2].reps_completed, "");
  EXPECT_EQ(logs[2].weight_used, "50 kg");
  EXPECT_EQ(logs[2].logged_at, "2023-11-03T08:26:40.000Z");
  ASSERT_EQ(logs[2].set_logs.size(), 2u);
  EXPECT_EQ(logs[2].set_logs[0].set_number, 1);
  EXPECT_EQ(logs[2].set_logs[0].actual_reps, 8);
  EXPECT_FALSE(exerciseLogs().state().isLoadingLogs);
}

TEST_F(ExerciseLogStoreTest, AFailedReadKeepsTheEarlierLogsAndPassesTheFailureOn) {
  addLog("l1", "c1", null(), null(), 1699000000, "easy");
  run(exerciseLogs().loadExerciseLogs("c1"));
  // The set logs are read last, so the second load gets through its first two reads and fails on
  // the third, with views not yet built.
  exec("DROP TABLE exercise_set_logs");
  EXPECT_NE(failureOf(exerciseLogs().loadExerciseLogs("c1")), "no failure");
  EXPECT_EQ(exerciseLogs().state().exerciseLogs.size(), 1u);
  EXPECT_EQ(exerciseLogs().state().error, "Something went wrong. Please try again.");
  EXPECT_FALSE(exerciseLogs().state().isLoadingLogs);
}

}  // namespace
}  // namespace kovra::ui::stores
