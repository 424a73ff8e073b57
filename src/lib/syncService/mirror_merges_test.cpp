#include "src/lib/syncService/mirror_merges.h"

#include <gtest/gtest.h>

#include "src/lib/db/mirror_test_fixture.h"
#include "src/lib/syncService/server_rows.h"

namespace kovra::sync_service {
namespace {

using nlohmann::json;

class MergeTest : public db::MirrorTest {
 protected:
  void SetUp() override { ASSERT_TRUE(bootstrap()); }
  async::TimeMs now() const { return clock_.wallNow(); }
};

TEST_F(MergeTest, ARelationshipPulledUnderAnotherIdTakesTheServerId) {
  exec(
      "INSERT INTO professional_clients (id, professional_id, client_id, invited_at, "
      "pending_sync) VALUES ('local-id', 't', 'c', 100, 1)");
  run(mergeRelationship(db_,
                        json{{"id", "server-id"},
                             {"professional_id", "t"},
                             {"client_id", "c"},
                             {"status", "active"},
                             {"invited_at", "2024-01-01T00:00:00Z"}},
                        now()));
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
                        now()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM professional_clients"), 2);
}

TEST_F(MergeTest, AServerProfileOverwritesARefusedLocalEditButKeepsItPending) {
  exec(
      "INSERT INTO profiles (id, email, full_name, role, created_at, pending_sync) VALUES "
      "('u', 'a@b.c', 'Local Name', 'trainer', 1, 1)");
  run(mergeProfile(db_,
                   json{{"id", "u"},
                        {"email", "a@b.c"},
                        {"full_name", "Server Name"},
                        {"role", "client"},
                        {"language", "it"},
                        {"created_at", "2024-01-01T00:00:00Z"},
                        {"updated_at", "2024-02-01T10:00:00.123456+00:00"}},
                   now()));
  const auto stored =
      rows("SELECT full_name, role, language, updated_at, pending_sync FROM profiles");
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(0)), "Server Name");
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(1)), "trainer");  // role is not merged
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(2)), "it");
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(3)), "2024-02-01T10:00:00.123456+00:00");
  EXPECT_EQ(db::fromSql<std::int64_t>(stored[0].at(4)), 1);
}

TEST_F(MergeTest, PulledSetListsReplaceLocalSetsUnlessOneCarriesLocalWork) {
  exec(
      "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, synced_at) VALUES "
      "('old', 'e', 1, '5', 1)");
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

  exec("UPDATE exercise_sets SET pending_sync = 1 WHERE id = 's2'");
  run(mergeExerciseSets(db_, "e", json::array(), now()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_sets"), 2);

  exec("UPDATE exercise_sets SET pending_sync = 0, deleted_at = 5 WHERE id = 's2'");
  run(mergeExerciseSets(db_, "e", json::array(), now()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_sets"), 2);

  exec("UPDATE exercise_sets SET deleted_at = NULL");
  run(mergeExerciseSets(db_, "e", json::array(), now()));
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_sets"), 0);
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
  EXPECT_EQ(db::fromSql<std::int64_t>(stored[0].at(0)), 1704067201);
  EXPECT_EQ(db::fromSql<std::int64_t>(stored[0].at(1)), 3);
  EXPECT_EQ(db::fromSql<std::string>(stored[0].at(2)), "8,8,7");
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
  EXPECT_EQ(count("SELECT server_created_at FROM exercise_set_logs"), 1704067205);
}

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

}  // namespace
}  // namespace kovra::sync_service
