/*
 * Runs the query builder against a migrated database and checks what is stored, what is read back
 * and which statement text was sent. Rows are written and read through the table objects, with raw
 * SQL used where the stored form itself matters. Between them the tests cover defaults, time and
 * boolean conversion, column renaming, upserts, parameter binding, and filtering with order and
 * limit.
 */
#include "src/lib/db/query.h"

#include <gtest/gtest.h>

#include "src/lib/db/mirror_test_fixture.h"
#include "src/lib/db/tables.h"

namespace kovra::db {
namespace {

using std::chrono::milliseconds;

class QueryTest : public MirrorTest {
 protected:
  void SetUp() override { ASSERT_TRUE(bootstrap()); }
};

TEST_F(QueryTest, InsertFillsTheTableObjectsDefaults) {
  const auto& r = routines();
  run(insertRow(db_, r, {r.id("r1"), r.trainerId("t1"), r.name("Push")}));
  const auto records = run(selectRows(db_, r, eq(r.id, "r1")));
  ASSERT_EQ(records.size(), 1u);
  // Times are stored in whole seconds, so the expected value drops the clock's milliseconds before
  // comparing.
  const auto now = TimeMs(milliseconds(toEpochSeconds(clock_.wallNow()) * 1000));
  EXPECT_EQ(records[0][r.createdAt], now);
  EXPECT_EQ(records[0][r.updatedAt], now);
  EXPECT_FALSE(records[0][r.isActive]);
  EXPECT_FALSE(records[0][r.pendingSync]);
  EXPECT_EQ(records[0][r.clientId], std::nullopt);

  const auto& pc = professionalClients();
  // This table adds fixed defaults, such as "pending", to the time default already seen on
  // routines.
  run(insertRow(db_, pc, {pc.id("pc1"), pc.professionalId("t1"), pc.clientId("c1")}));
  const auto relationship = run(selectRows(db_, pc)).at(0);
  EXPECT_EQ(relationship[pc.status], "pending");
  EXPECT_EQ(relationship[pc.serviceType], "training");
  EXPECT_TRUE(relationship[pc.shareCrossData]);
  EXPECT_EQ(relationship[pc.invitedAt], now);

  const auto& p = profiles();
  run(insertRow(db_, p, {p.id("u1"), p.email("a@b.c"), p.role("trainer")}));
  EXPECT_EQ(run(selectRows(db_, p)).at(0)[p.language], "en");
}

TEST_F(QueryTest, TimesAreStoredAsWholeSecondsRoundedDown) {
  const auto& r = routines();
  // The two times are one millisecond apart but on either side of a second: ...000'999 loses its
  // 999 ms, while ...001'000 is kept exactly. Rounding to nearest would make them equal.
  run(insertRow(db_, r,
                {r.id("r1"), r.trainerId("t1"), r.name("Legs"),
                 r.createdAt(TimeMs(milliseconds(1'700'000'000'999))),
                 r.deletedAt(TimeMs(milliseconds(1'700'000'001'000)))}));
  EXPECT_EQ(count("SELECT created_at FROM routines"), 1'700'000'000);
  const auto record = run(selectRows(db_, r)).at(0);
  EXPECT_EQ(record[r.createdAt], TimeMs(milliseconds(1'700'000'000'000)));
  EXPECT_EQ(record[r.deletedAt], TimeMs(milliseconds(1'700'000'001'000)));
}

TEST_F(QueryTest, BooleansReadTrueExactlyWhenTheStoredValueIsNumericallyOne) {
  struct Case {
    SqlValue stored;
    bool expected;
  };
  // The stored type does not matter, only the number: 1, 1.0 and the text "1" are true. The
  // integer 2, the text "yes" and null are false.
  const std::vector<Case> cases = {
      {std::int64_t{1}, true},  {std::int64_t{0}, false},    {std::int64_t{2}, false}, {1.0, true},
      {std::string("1"), true}, {std::string("yes"), false}, {SqlValue(), false}};
  for (const auto& c : cases)
    EXPECT_EQ(fromSql<bool>(c.stored), c.expected);
}

TEST_F(QueryTest, ExerciseSetWeightIsStoredAsTargetWeight) {
  const auto& s = exerciseSets();
  run(insertRow(
      db_, s, {s.id("s1"), s.exerciseId("e1"), s.setNumber(1), s.reps("8-10"), s.weight("60 kg")}));
  // Raw SQL is needed to see the real column name; a typed read would use the same mapping as the
  // write and so could not reveal it.
  EXPECT_EQ(column("SELECT target_weight FROM exercise_sets"), std::vector<std::string>{"60 kg"});
  const auto record = run(selectRows(db_, s)).at(0);
  EXPECT_EQ(record[s.weight], "60 kg");
  EXPECT_EQ(record[s.setType], "working");
}

TEST_F(QueryTest, UpsertUpdatesOnlyTheListedColumns) {
  const auto& r = routines();
  run(insertRow(db_, r, {r.id("r1"), r.trainerId("t1"), r.name("Old"), r.pendingSync(true)}));
  // The colliding row differs in three columns but lists only the name for update, so the old
  // trainer and the pending flag must survive.
  run(insertRow(db_, r, {r.id("r1"), r.trainerId("other"), r.name("New"), r.pendingSync(false)},
                OnConflict::updateColumns(columnNames(r.id), columnNames(r.name))));
  const auto record = run(selectRows(db_, r)).at(0);
  EXPECT_EQ(record[r.name], "New");
  EXPECT_EQ(record[r.trainerId], "t1");
  EXPECT_TRUE(record[r.pendingSync]);
}

TEST_F(QueryTest, ValuesAreBoundNeverSpliced) {
  const auto& r = routines();
  // Spliced into the text, this value would end its string literal and drop the table.
  const std::string hostile = "x'); DROP TABLE routines; --";
  run(insertRow(db_, r, {r.id(hostile), r.trainerId("t1"), r.name(hostile)}));
  run(updateRows(db_, r, {r.name("renamed")}, eq(r.id, hostile)));
  // Joins a condition that has a parameter with one that has none, so binding must still line up.
  const auto records = run(selectRows(db_, r, allOf({eq(r.id, hostile), isNull(r.deletedAt)})));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][r.name], "renamed");
  // Looks at every recorded statement, including the bootstrap's, for the raw value.
  for (const auto& statement : sql_.statements)
    EXPECT_EQ(statement.find(hostile), std::string::npos);
}

TEST_F(QueryTest, SelectOrdersLimitsAndFiltersByLists) {
  const auto& d = routineDays();
  // Days d0 to d2 belong to r1 and d3 to r2, with the order column equal to the index.
  for (int i = 0; i < 4; ++i) {
    run(insertRow(db_, d,
                  {d.id("d" + std::to_string(i)), d.routineId(i < 3 ? "r1" : "r2"),
                   d.dayName("Day"), d.order(i)}));
  }
  // Descending order gives d2, d1, d0, and the limit cuts off d0. Without the filter, d3 would
  // come first.
  const auto records = run(selectRows(db_, d, inList(d.routineId, std::vector<std::string>{"r1"}),
                                      {descending(d.order)}, 2));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0][d.id], "d2");
  EXPECT_EQ(records[1][d.id], "d1");
  // An empty list must match no rows instead of producing a broken IN clause or matching
  // everything.
  EXPECT_TRUE(run(selectRows(db_, d, inList(d.id, std::vector<std::string>{}))).empty());
  run(deleteRows(db_, d, eq(d.routineId, "r1")));
  EXPECT_EQ(count("SELECT COUNT(*) FROM routine_days"), 1);
}

}  // namespace
}  // namespace kovra::db
