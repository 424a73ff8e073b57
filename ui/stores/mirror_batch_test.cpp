/*
 * Exercises the batch writers against a bootstrapped mirror database. Statement building is
 * checked through the returned statements, and the effect of running them through queries on the
 * tables afterwards. Rows come from one shared helper, so the tests differ in how many rows they
 * use or which column they take away.
 */
#include "ui/stores/mirror_batch.h"

#include <gtest/gtest.h>

#include "src/lib/db/mirror_test_fixture.h"
#include "src/lib/db/sync_tables.h"
#include "src/lib/db/tables.h"

namespace kovra::ui::stores {
namespace {

class MirrorBatchTest : public db::MirrorTest {
 protected:
  MirrorBatchTest() { EXPECT_TRUE(bootstrap()); }

  // Builds day rows "d0", "d1" and so on, in routine "r", with the index as their order. Each row
  // assigns the same columns, which the insert requires.
  std::vector<std::vector<db::Assignment>> days(int count) {
    const auto& t = db::routineDays();
    std::vector<std::vector<db::Assignment>> rows;
    for (int i = 0; i < count; ++i) {
      rows.push_back(db::assignments(t.id("d" + std::to_string(i)), t.routineId(std::string("r")),
                                     t.dayName(std::string("Day")), t.order(i),
                                     t.pendingSync(true)));
    }
    return rows;
  }
};

TEST_F(MirrorBatchTest, ManyRowsGoInOneStatementUntilTheBoundValuesRunOut) {
  const auto small = insertRowsStatements(db::routineDays(), days(10), async::now());
  ASSERT_EQ(small.size(), 1u);
  // 5 given columns and no defaults beyond pending_sync: 5 values a row.
  const std::size_t perRow = small[0].params.size() / 10;
  // The division rounds down to whole rows. At 5 values a row, 30000 / 5 = 6000 rows fill one
  // statement, and the 6001st needs a second.
  const int rowsPerStatement = static_cast<int>(kMaxBoundValues / perRow);
  const auto large =
      insertRowsStatements(db::routineDays(), days(rowsPerStatement + 1), async::now());
  EXPECT_EQ(large.size(), 2u);

  // Clears what was recorded earlier, so the count below covers this insert alone.
  sql_.statements.clear();
  run(insertRowsInBatches(db_, db::routineDays(), days(rowsPerStatement + 1)));
  EXPECT_EQ(sql_.statements.size(), 2u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routine_days"), rowsPerStatement + 1);
}

TEST_F(MirrorBatchTest, RowsWritingDifferentColumnsAreRefused) {
  auto rows = days(2);
  rows[1].erase(rows[1].begin() + 2);  // no day name
  EXPECT_THROW(insertRowsStatements(db::routineDays(), rows, async::now()), std::invalid_argument);
}

TEST_F(MirrorBatchTest, MarkingManyRowsPendingForgetsTheirDeadLettersOnly) {
  run(insertRowsInBatches(db_, db::routineDays(), days(3)));
  // The helper inserts the rows as pending, so the flag is cleared first; otherwise marking them
  // would show no difference.
  exec("UPDATE routine_days SET pending_sync = 0");
  // Three entries tell the cases apart: d0 is marked below, d2 is in the same table but not
  // marked, and the exercises entry shares an id with d0 in another table.
  exec(
      "INSERT INTO sync_dead_letters (table_name, row_id, attempts, dead_at) VALUES "
      "('routine_days', 'd0', 5, 1), ('routine_days', 'd2', 5, 1), ('exercises', 'd0', 5, 1)");
  run(markRowsPendingSync(db_, "routine_days", {"d0", "d1"}));
  EXPECT_EQ(column("SELECT id FROM routine_days WHERE pending_sync = 1 ORDER BY id"),
            (std::vector<std::string>{"d0", "d1"}));
  EXPECT_EQ(column("SELECT table_name || ':' || row_id FROM sync_dead_letters ORDER BY 1"),
            (std::vector<std::string>{"exercises:d0", "routine_days:d2"}));
  EXPECT_THROW(run(markRowsPendingSync(db_, "sync_dead_letters", {"d0"})),
               db::InvalidSyncTableError);

  // An id without a row is no error; the other ids are still deleted.
  run(deleteRowsById(db_, db::routineDays(), {"d0", "d2", "never"}));
  EXPECT_EQ(column("SELECT id FROM routine_days"), (std::vector<std::string>{"d1"}));
}

}  // namespace
}  // namespace kovra::ui::stores
