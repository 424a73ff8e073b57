/*
 * Runs the merges against a mirror database the fixture sets up and checks which rows end up
 * stored. Each test seeds rows with raw SQL, runs a merge with the server's JSON and reads the
 * tables back, often folding a row into one "id:value" string so that a whole table compares at
 * once. Much of the outcome turns on pending_sync and deleted_at, which mark local work that a
 * pull has to leave alone. One test puts a wrapper under the database to slip an edit in between a
 * merge's read and its writes. The last tests cover refused rows, failing writes and large pages.
 */
#include "src/lib/syncService/mirror_merges.h"

#include <gtest/gtest.h>

#include <utility>

#include "src/lib/db/mirror_test_fixture.h"
#include "src/lib/syncService/server_rows.h"

namespace kovra::sync_service {
namespace {

using nlohmann::json;

class MergeTest : public db::MirrorTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs against a mirror that did
  // not come up.
  void SetUp() override { ASSERT_TRUE(bootstrap()); }
  // The log test compares a stored synced_at with a second call of this, so both calls have to
  // fall within the same second.
  async::TimeMs now() const { return clock_.wallNow(); }
};

// The local row and the server's row share no id, only the trainer and client pair, so the merge
// has to find the row by its pair. Neither side names a service type here, and they still meet.
TEST_F(MergeTest, ARelationshipPulledUnderAnotherIdTakesTheServerId) {
  exec(
      "INSERT INTO professional_clients (id, professional_id, client_id, invited_at, "
      "pending_sync) VALUES ('local-id', 't', 'c', 100, 1)");
  // Its push was refused: the server holds the pair under its own id.
  const RefusedPushes refused = {{"professional_clients", {"local-id"}}};
  run(mergeRelationship(db_,
                        json{{"id", "server-id"},
                             {"professional_id", "t"},
                             {"client_id", "c"},
                             {"status", "active"},
                             {"invited_at", "2024-01-01T00:00:00Z"}},
                        now(), refused));
  // Of the merged row only the id and status come from the server: invited_at stays 100 rather
  // than becoming the first of January 2024, and the row is still pending.
  const auto stored = rows("SELECT id, invited_at, status, pending_sync FROM professional_clients");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(0)), "server-id");
  EXPECT_EQ(db::fromSql<std::int64_t>(stored[0].at(1)), 100);  // kept
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(2)), "active");
  EXPECT_EQ(db::fromSql<std::int64_t>(stored[0].at(3)), 1);  // flag untouched

  // Another service type with the same client is a second relationship.
  run(mergeRelationship(db_,
                        json{{"id", "nutrition"},
                             {"professional_id", "t"},
                             {"client_id", "c"},
                             {"service_type", "nutrition"},
                             {"invited_at", "2024-01-01T00:00:00Z"}},
                        now(), refused));
  // A count of 1 would mean that the service type was ignored and the nutrition row had been
  // folded into the first one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM professional_clients"), 2);
}

// Refused or not, a pending edit is what the trainer typed: the pull keeps it
// until the trainer retries or discards it.
TEST_F(MergeTest, AServerProfileLeavesAPendingLocalEditAsTyped) {
  exec(
      "INSERT INTO profiles (id, email, full_name, role, created_at, pending_sync) VALUES "
      "('u', 'a@b.c', 'Local Name', 'trainer', 1, 1)");
  // The same server row is merged twice, so the pending flag is the one thing that differs between
  // the two outcomes.
  const json server{{"id", "u"},
                    {"email", "a@b.c"},
                    {"full_name", "Server Name"},
                    {"role", "client"},
                    {"language", "it"},
                    {"created_at", "2024-01-01T00:00:00Z"},
                    {"updated_at", "2024-02-01T10:00:00.123456+00:00"}};
  run(mergeProfile(db_, server, now()));
  const auto stored = rows("SELECT full_name, role, pending_sync FROM profiles");
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(0)), "Local Name");
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(1)), "trainer");
  EXPECT_EQ(db::fromSql<std::int64_t>(stored[0].at(2)), 1);

  // Once sent, the server's values come in; the role is never merged.
  exec("UPDATE profiles SET pending_sync = 0");
  run(mergeProfile(db_, server, now()));
  const auto merged = rows("SELECT full_name, role, language, updated_at FROM profiles");
  EXPECT_EQ(db::fromSql<std::string>(merged[0].at(0)), "Server Name");
  EXPECT_EQ(db::fromSql<std::string>(merged[0].at(1)), "trainer");
  EXPECT_EQ(db::fromSql<std::string>(merged[0].at(2)), "it");
  // The profile's updated_at is kept as the server's text, microseconds and offset included,
  // whereas log times are turned into whole epoch seconds.
  EXPECT_EQ(db::fromSql<std::string>(merged[0].at(3)), "2024-02-01T10:00:00.123456+00:00");
}

// The three rows start out alike except for the pending flag and the dead letter, so a difference
// at the end can only come from those.
TEST_F(MergeTest, APendingEditKeepsItsLocalValuesEvenSetAsideAsADeadLetter) {
  // Saved after the push read the table, or set aside as a dead letter.
  exec(
      "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) VALUES "
      "('edited', 't', 'Local', 1, 1, 1), ('dead', 't', 'Local', 1, 1, 1), "
      "('clean', 't', 'Local', 1, 1, 0)");
  // The dead row keeps pending_sync at 1. Being listed here must not open it to the server's
  // values.
  exec(
      "INSERT INTO sync_dead_letters (table_name, row_id, attempts, dead_at) VALUES "
      "('routines', 'dead', 10, 5)");
  for (const char* id : {"edited", "dead", "clean"}) {
    run(mergeRoutine(db_,
                     json{{"id", id},
                          {"trainer_id", "t"},
                          {"name", "Server"},
                          {"created_at", "2024-01-01T00:00:00Z"},
                          {"updated_at", "2024-01-02T00:00:00Z"}},
                     now()));
  }
  // Only the clean row takes the server's name, and its flag stays 0, since a merged row has
  // nothing to push.
  EXPECT_EQ(column("SELECT id || ':' || name || ':' || pending_sync FROM routines ORDER BY id"),
            (std::vector<std::string>{"clean:Server:0", "dead:Local:1", "edited:Local:1"}));
}

// The steps build on one another: a clean list is replaced, then one set is made pending, then
// tombstoned, then clean again, each time against an empty pulled list that would otherwise delete
// everything.
TEST_F(MergeTest, PulledSetListsReplaceLocalSetsUnlessOneCarriesLocalWork) {
  exec(
      "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, synced_at) VALUES "
      "('old', 'e', 1, '5', 1)");
  // The first set has no reps but a numeric target_reps, which ends up as the text 12, and its
  // unknown type becomes working. The second has its own reps, and the range 8-10 is stored as it
  // stands.
  const json pulled = json::array(
      {{{"id", "s1"}, {"set_number", 1}, {"target_reps", 12}, {"set_type", "giant-set"}},
       {{"id", "s2"},
        {"set_number", 2},
        {"reps", "8-10"},
        {"set_type", "warmup"},
        {"target_weight", "40 kg"}}});
  run(mergeExerciseSets(db_, "e", pulled, now()));
  EXPECT_EQ(column("SELECT id || ':' || reps || ':' || set_type FROM exercise_sets ORDER BY id"),
            (std::vector<std::string>{"s1:12:working", "s2:8-10:warmup"}));

  // Only s2 is pending, yet s1 has to survive as well, because one set with local work holds back
  // the whole list.
  exec("UPDATE exercise_sets SET pending_sync = 1 WHERE id = 's2'");
  run(mergeExerciseSets(db_, "e", json::array(), now()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_sets"), 2);

  // The pending flag is cleared so that the tombstone alone has to protect the list. The count of
  // 2 includes the tombstoned row.
  exec("UPDATE exercise_sets SET pending_sync = 0, deleted_at = 5 WHERE id = 's2'");
  run(mergeExerciseSets(db_, "e", json::array(), now()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_sets"), 2);

  // With no pending flag and no tombstone left, an empty pulled list does mean that the exercise
  // has no sets.
  exec("UPDATE exercise_sets SET deleted_at = NULL");
  run(mergeExerciseSets(db_, "e", json::array(), now()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_sets"), 0);
}

// Saves one local edit right after the data layer's first read, as a trainer
// editing while a pull is under way would.
class EditAfterFirstRead final : public native::sql::SqlApi {
 public:
  // The wrapped service is held by reference and has to outlive this object. The edit is one
  // statement without bound values.
  EditAfterFirstRead(native::sql::SqlApi& inner, std::string edit)
      : inner_(inner), edit_(std::move(edit)) {}

  async::Task<std::string> load(std::string db) override { return inner_.load(std::move(db)); }
  async::Task<native::sql::ExecuteResult> execute(std::string db, std::string query,
                                                  native::sql::SqlValues values) override {
    return inner_.execute(std::move(db), std::move(query), std::move(values));
  }
  async::Task<std::vector<native::sql::ExecuteResult>> executeAll(
      std::string db, std::vector<native::sql::SqlStatement> statements) override {
    return inner_.executeAll(std::move(db), std::move(statements));
  }
  async::Task<native::sql::SqlRows> select(std::string db, std::string query,
                                           native::sql::SqlValues values) override {
    // The database name is copied here, not moved, because the edit below needs it again after the
    // read.
    auto rows = co_await inner_.select(db, std::move(query), std::move(values));
    if (!edit_.empty()) {
      // The edit is taken out before it is awaited, so a later read finds an empty string and the
      // edit runs once only.
      const std::string edit = std::exchange(edit_, "");
      co_await inner_.execute(db, edit, {});
    }
    // These rows were read before the edit, so the caller goes on with a view that is already out
    // of date.
    co_return rows;
  }
  async::Task<bool> close(std::optional<std::string> db) override {
    return inner_.close(std::move(db));
  }

 private:
  native::sql::SqlApi& inner_;
  std::string edit_;
};

// When the merge reads the sets, none carries local work, so that check lets it go on. What
// protects the edited row then has to be a condition in the writes themselves.
TEST_F(MergeTest, ASetEditedBetweenTheMergesReadAndItsWritesIsNeitherOverwrittenNorDeleted) {
  struct Case {
    std::string edit;
    std::vector<std::string> expected;  // id:reps:pending:deleted of every stored set
  };
  // The server sends only set a, with 12 reps, so b is due to be deleted. In the first and third
  // cases the edit to b keeps it while a still becomes 12. In the second, a keeps its 77 and the
  // untouched b is deleted.
  const std::vector<Case> cases = {
      {"UPDATE exercise_sets SET reps = '99', pending_sync = 1 WHERE id = 'b'",
       {"a:12:0:0", "b:99:1:0"}},
      {"UPDATE exercise_sets SET reps = '77', pending_sync = 1 WHERE id = 'a'", {"a:77:1:0"}},
      {"UPDATE exercise_sets SET deleted_at = 5, pending_sync = 1 WHERE id = 'b'",
       {"a:12:0:0", "b:5:1:1"}},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM exercise_sets");
    exec(
        "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, synced_at) VALUES "
        "('a', 'e', 1, '5', 1), ('b', 'e', 2, '5', 1)");
    // Each case needs a fresh wrapper because the edit is used up by the first read, and a
    // database built on it so that the merge's reads pass through it.
    EditAfterFirstRead sql(service_, c.edit);
    db::Database database(sql);
    const json pulled = json::array({{{"id", "a"}, {"set_number", 1}, {"reps", "12"}}});
    run(mergeExerciseSets(database, "e", pulled, now()));
    // For a tombstoned set the second field shows deleted_at instead of reps, which is why the
    // third case expects b:5:1:1.
    EXPECT_EQ(column("SELECT id || ':' || CASE WHEN deleted_at IS NULL THEN reps ELSE deleted_at "
                     "END || ':' || pending_sync || ':' || (deleted_at IS NOT NULL) FROM "
                     "exercise_sets ORDER BY id"),
              c.expected)
        << c.edit;
  }
}

// Local work sits at two levels: day d2 is tombstoned, and exercise e2 has a pending set.
// Everything around them should still merge.
TEST_F(MergeTest, RoutineTreesMergeLevelByLevelLeavingLocalWorkAlone) {
  exec(
      "INSERT INTO routine_days (id, routine_id, day_name, \"order\", deleted_at, pending_sync) "
      "VALUES ('d2', 'r', 'Local day', 1, 5, 1)");
  exec(
      "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, synced_at, pending_sync) "
      "VALUES ('old', 'e1', 1, '5', 1, 0), ('mine', 'e2', 1, '5', NULL, 1)");
  // The number under sets is the exercise's own set count. The rows that go into exercise_sets
  // come from the separate exercise_sets list, and the two need not agree.
  const auto exercise = [](const std::string& id, const std::string& day, json sets) {
    return json{{"id", id},
                {"routine_day_id", day},
                {"name", "Squat " + id},
                {"sets", 3},
                {"reps", "5"},
                {"order", 0},
                {"exercise_sets", std::move(sets)}};
  };
  const json set1 = {{"id", "s1"}, {"set_number", 1}, {"reps", "12"}};
  const json set2 = {{"id", "s2"}, {"set_number", 1}, {"reps", "12"}};
  const std::vector<json> trees = {json{
      {"id", "r"},
      {"trainer_id", "t"},
      {"name", "Server routine"},
      {"created_at", "2024-01-01T00:00:00Z"},
      {"updated_at", "2024-01-02T00:00:00Z"},
      {"routine_days",
       json::array({json{{"id", "d1"},
                         {"routine_id", "r"},
                         {"day_name", "day-0"},
                         {"order", 0},
                         {"exercises", json::array({exercise("e1", "d1", json::array({set1})),
                                                    exercise("e2", "d1", json::array({set2}))})}},
                    json{{"id", "d2"},
                         {"routine_id", "r"},
                         {"day_name", "Server day"},
                         {"order", 1},
                         {"exercises", json::array({exercise("e3", "d2", json::array())})}}})}}};
  // Taken after the seeding, so that the difference below counts the statements of this merge
  // alone.
  const std::size_t before = sql_.statements.size();
  EXPECT_TRUE(run(mergeRoutineTrees(db_, trees, now())));
  EXPECT_LE(sql_.statements.size() - before, 12u);
  EXPECT_EQ(column("SELECT id || ':' || name FROM routines"),
            std::vector<std::string>{"r:Server routine"});
  EXPECT_EQ(column("SELECT id || ':' || day_name FROM routine_days ORDER BY id"),
            (std::vector<std::string>{"d1:day-0", "d2:Local day"}));
  // Exercise e3 has no local trace of its own. It is left out because its day d2 is tombstoned
  // here.
  EXPECT_EQ(column("SELECT id FROM exercises ORDER BY id"), (std::vector<std::string>{"e1", "e2"}));
  // For e1 the clean old set gives way to s1. For e2 the pending set stays and the pulled s2 is
  // not added beside it.
  EXPECT_EQ(column("SELECT id || ':' || exercise_id FROM exercise_sets ORDER BY id"),
            (std::vector<std::string>{"mine:e2", "s1:e1"}));

  // A malformed tree writes nothing and leaves the tree-by-tree merge to report it.
  exec("DELETE FROM routines");
  json broken = trees[0];
  broken["routine_days"][0].erase("day_name");
  const std::vector<json> brokenTrees = {broken};
  // The routine row itself is well formed and only a day below it lacks its name, so a count of
  // zero shows that the payload is checked before the first level is written.
  EXPECT_FALSE(run(mergeRoutineTrees(db_, brokenTrees, now())));
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines"), 0);
}

TEST_F(MergeTest, LogsArriveWithTheirServerNamesAndWholeSeconds) {
  run(mergeExerciseLog(db_,
                       json{{"id", "l"},
                            {"client_id", "c"},
                            {"logged_at", "2024-01-01T00:00:01.999Z"},
                            {"difficulty_level", "hard"},
                            {"sets_completed", 3},
                            {"reps_completed", "8,8,7"},
                            {"weight_used", 60},
                            {"exercise_name_snapshot", "Squat"}},
                       now()));
  const auto stored = rows(
      "SELECT completed_at, actual_sets, actual_reps, actual_weight, exercise_name_snapshot, "
      "synced_at FROM exercise_logs");
  // 1704067200 is midnight UTC on the first of January 2024. The 1.999 seconds are cut to 1, where
  // rounding would have given 1704067202.
  EXPECT_EQ(db::fromSql<std::int64_t>(stored[0].at(0)), 1704067201);
  EXPECT_EQ(db::fromSql<std::int64_t>(stored[0].at(1)), 3);
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(2)), "8,8,7");
  // The server sent the number 60, but the weight column holds text.
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(3)), "60");
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(4)), "Squat");
  EXPECT_EQ(db::fromSql<std::int64_t>(stored[0].at(5)), db::toEpochSeconds(now()));

  run(mergeSetLog(db_,
                  json{{"id", "sl"},
                       {"client_id", "c"},
                       {"set_number", 1},
                       {"actual_reps", 8},
                       {"logged_at", "2024-01-01T00:00:00Z"},
                       {"created_at", "2024-01-01T00:00:05Z"}},
                  now()));
  // The expected value is created_at, five seconds past midnight, and not logged_at, which would
  // give 1704067200.
  EXPECT_EQ(count("SELECT server_created_at FROM exercise_set_logs"), 1704067205);
}

// Covers a missing required field, a field of the wrong type and a row that is no JSON object at
// all. Each has to raise MalformedRow rather than a JSON or database error.
TEST_F(MergeTest, RowsMissingWhatTheMirrorNeedsAreRefusedAndWriteNothing) {
  const std::vector<json> broken = {
      json{{"id", "l"}, {"client_id", "c"}, {"difficulty_level", "hard"}},  // no time
      json{{"id", 7},
           {"client_id", "c"},
           {"logged_at", "2024-01-01T00:00:00Z"},
           {"difficulty_level", "hard"}},  // id of the wrong type
      json::array(),
  };
  for (const auto& row : broken) {
    EXPECT_THROW(run(mergeExerciseLog(db_, row, now())), MalformedRow) << row.dump();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_logs"), 0);
}

TEST_F(MergeTest, AWeekdayOutsideTheWeekOrASetCountThatIsNoNumberIsRefusedAndNotStored) {
  struct Case {
    json weekday;
    json sets;
    bool stored;
  };
  // A weekday may be null or a whole number from 0 to 6, so 6 passes and 7 does not. The set count
  // has to be a whole number, and unlike the weekday it may not be null.
  const std::vector<Case> cases = {
      {nullptr, 3, true},  {0, 3, true},    {6, 4, true},    {7, 3, false},
      {-1, 3, false},      {"3", 3, false}, {2.5, 3, false}, {1, "three", false},
      {1, nullptr, false}, {1, 2.5, false},
  };
  for (const auto& c : cases) {
    // Names the weekday and set count in a failure message, since the cases share the same
    // assertions.
    SCOPED_TRACE(c.weekday.dump() + " / " + c.sets.dump());
    exec("DELETE FROM routines");
    exec("DELETE FROM routine_days");
    exec("DELETE FROM exercises");
    json day = {{"id", "d1"},
                {"routine_id", "r"},
                {"day_name", "day-1"},
                {"order", 0},
                {"weekday", c.weekday},
                {"exercises", json::array({json{{"id", "e1"},
                                                {"routine_day_id", "d1"},
                                                {"name", "Squat"},
                                                {"sets", c.sets},
                                                {"reps", "5"},
                                                {"order", 0},
                                                {"exercise_sets", json::array()}}})}};
    const std::vector<json> trees = {json{{"id", "r"},
                                          {"trainer_id", "t"},
                                          {"name", "Server routine"},
                                          {"created_at", "2024-01-01T00:00:00Z"},
                                          {"updated_at", "2024-01-02T00:00:00Z"},
                                          {"routine_days", json::array({day})}}};
    // A bad set count belongs to the exercise, yet the well-formed day above it must not be stored
    // either, so both tables are expected to be empty for a refused case.
    EXPECT_EQ(run(mergeRoutineTrees(db_, trees, now())), c.stored);
    EXPECT_EQ(count("SELECT COUNT(*) FROM routine_days"), c.stored ? 1 : 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM exercises"), c.stored ? 1 : 0);
  }
}

// A set log with all that the merge needs. The half second in logged_at lets a test see that times
// are cut to whole seconds.
json setLogRow(const std::string& id, const std::string& client = "c1") {
  return json{{"id", id},
              {"client_id", client},
              {"set_number", 1},
              {"actual_reps", 8},
              {"logged_at", "2024-03-01T10:00:00.500Z"},
              {"created_at", "2024-03-01T10:00:01Z"}};
}

TEST_F(MergeTest, ABatchWithAFailingRowKeepsTheRowsBeforeItAndStopsOrGoesOnAsAsked) {
  // The database refuses one well-formed row.
  exec(
      "CREATE TRIGGER refuse_bad BEFORE INSERT ON exercise_set_logs WHEN NEW.id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // This row is refused while it is being read, whereas the row named bad is well formed and fails
  // only at the trigger, so the page holds both kinds of failure.
  json malformed = setLogRow("no-client");
  malformed.erase("client_id");
  const std::vector<json> page = {setLogRow("a"), malformed, setLogRow("b"), setLogRow("bad"),
                                  setLogRow("c")};
  struct Case {
    AfterAFailedRow afterAFailedRow;
    std::vector<std::size_t> applied;
    std::int64_t stored;
  };
  // Input positions are 0 for a, 1 for the malformed row, 2 for b, 3 for bad and 4 for c. Stop
  // still writes b, because a malformed row does not count as a failed write, but it ends at bad.
  // Continue goes on to write c as well.
  for (const auto& c :
       {Case{AfterAFailedRow::Stop, {0, 2}, 2}, Case{AfterAFailedRow::Continue, {0, 2, 4}, 3}}) {
    // Both runs use the same ids, so rows left from the first would spoil the count of the second.
    exec("DELETE FROM exercise_set_logs");
    const MergedRows merged = run(mergeSetLogs(db_, page, now(), c.afterAFailedRow));
    EXPECT_EQ(merged.applied, c.applied);
    ASSERT_EQ(merged.malformed.size(), 1u);
    EXPECT_EQ(merged.malformed[0].first, 1u);
    ASSERT_EQ(merged.failed.size(), 1u);
    // Positions refer to the page as passed in: bad is 3 even though the malformed row before it
    // was never sent to the database.
    EXPECT_EQ(merged.failed[0].first, 3u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), c.stored);
    EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs WHERE id IN ('bad', 'no-client')"), 0);
  }
}

TEST_F(MergeTest, APageMergesInOneGoWithHostileTextStoredAsIs) {
  // The quote and bracket would end a text literal if the value were pasted into the statement,
  // and the table counted below would be gone.
  const std::string hostile = "x'); DROP TABLE exercise_set_logs; --";
  std::vector<json> page;
  // 2500 ordinary rows and the one with the odd text make the 2501 expected below.
  for (int i = 0; i < 2500; ++i)
    page.push_back(setLogRow("row-" + std::to_string(i)));
  page.push_back(setLogRow(hostile, hostile));
  const MergedRows merged = run(mergeSetLogs(db_, page, now(), AfterAFailedRow::Stop));
  EXPECT_EQ(merged.applied.size(), page.size());
  EXPECT_TRUE(merged.failed.empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 2501);
  // The text is used as both id and client, and is compared through bound values, so the match
  // holds only if both columns kept it unchanged.
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs WHERE id = ? AND client_id = ?",
                  {hostile, hostile}),
            1);
  // Times are whole seconds, as the one-row merge writes them.
  EXPECT_EQ(count("SELECT logged_at FROM exercise_set_logs WHERE id = 'row-0'"), 1709287200);

  // Merging the page again updates in place.
  const MergedRows again = run(mergeSetLogs(db_, page, now(), AfterAFailedRow::Stop));
  // Rows that are updated rather than inserted count as applied too, while the table stays at 2501
  // because every id is already there.
  EXPECT_EQ(again.applied.size(), page.size());
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 2501);
}

}  // namespace
}  // namespace kovra::sync_service
