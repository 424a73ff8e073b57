/*
 * Runs the sign-out wipe against a real mirror database and checks what is left, both through SQL
 * and in the raw bytes on disk. The fixture seeds the mirrored tables, a dead letter, a watermark
 * and an inbox entry, so that a table the wipe misses shows up as a count other than zero. One
 * test covers the full wipe, one searches the database file and its write-ahead log for wiped
 * names, and one makes a delete fail halfway to pin down the order of the tables.
 */
#include "src/lib/db/wipe_local_mirror.h"

#include <gtest/gtest.h>

#include <fstream>

#include "src/lib/db/inbox_store.h"
#include "src/lib/db/mirror_test_fixture.h"

namespace kovra::db {
namespace {

class WipeTest : public MirrorTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bootstrap());
    // Parents go in before their children, down the chain from profile to routine, day, exercise
    // and set. The third test relies on this chain having a row at each level.
    exec("INSERT INTO profiles (id, email, role, created_at) VALUES ('me', 'a@b.c', 'trainer', 1)");
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, invited_at) VALUES "
        "('pc', 'me', 'c', 1)");
    exec(
        "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) "
        "VALUES ('r', 'me', 'R', 1, 1, 1)");
    exec(
        "INSERT INTO routine_days (id, routine_id, day_name, \"order\") VALUES ('d', 'r', 'D', 0)");
    exec(
        "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\") VALUES ('e', "
        "'d', 'E', 1, '5', 0)");
    exec("INSERT INTO exercise_sets (id, exercise_id, set_number, reps) VALUES ('s', 'e', 1, '5')");
    exec(
        "INSERT INTO exercise_logs (id, client_id, completed_at, difficulty_level) VALUES ('l', "
        "'c', 1, 'hard')");
    exec(
        "INSERT INTO exercise_set_logs (id, client_id, set_number, actual_reps, logged_at) "
        "VALUES ('sl', 'c', 1, 5, 1)");
    exec(
        "INSERT INTO sync_dead_letters (table_name, row_id, attempts) VALUES ('routines', 'r', 2)");
    exec("INSERT INTO set_log_watermarks (user_id, created_at) VALUES ('me', 1700000000000)");
    run(insertInboxNotification(db_, {"n", "me", "t", nlohmann::json::object(), TimeMs{}}));
  }
  // Adds up the eight mirrored tables, so zero means that all of them are empty. Watermarks are
  // not in the sum and need their own check.
  std::int64_t mirroredRows() {
    return count(
        "SELECT (SELECT COUNT(*) FROM profiles) + (SELECT COUNT(*) FROM professional_clients) + "
        "(SELECT COUNT(*) FROM routines) + (SELECT COUNT(*) FROM routine_days) + (SELECT "
        "COUNT(*) FROM exercises) + (SELECT COUNT(*) FROM exercise_sets) + (SELECT COUNT(*) FROM "
        "exercise_logs) + (SELECT COUNT(*) FROM exercise_set_logs)");
  }
};

TEST_F(WipeTest, EmptiesTheMirrorAndDeadLettersButNotTheInboxOrMarkers) {
  run(wipeLocalMirror(db_));
  EXPECT_EQ(mirroredRows(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM set_log_watermarks"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_inbox"), 1);
  // No statement in SetUp names this table, so the one marker must already be there once the
  // fixture is ready.
  EXPECT_EQ(count("SELECT COUNT(*) FROM local_backfills"), 1);
}

// A file that cannot be opened gives an empty string, so a missing write-ahead log simply adds
// nothing to the search.
std::string bytesOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What a wipe leaves on disk, read as a stranger would: the raw bytes of the
// database file and of its write-ahead log.
TEST_F(WipeTest, NoWipedRowCanBeReadBackFromTheFiles) {
  const std::string names[] = {"Zoraida Quintanilla", "Bartolomeo Ferrucci"};
  // The padding brings the names to more than 60,000 bytes, enough to fill many database pages
  // rather than one.
  for (int i = 0; i < 200; ++i)
    exec("INSERT INTO profiles (id, email, full_name, role, created_at) VALUES (?, ?, ?, ?, 1)",
         {"p" + std::to_string(i), "x" + std::to_string(i) + "@gym.test",
          names[i % 2] + " " + std::string(300, 'n'), "client"});
  const auto file = dir_.path() / "config" / "vantelo.db";
  const auto before = bytesOf(file) + bytesOf(file.string() + "-wal");
  // Without this check a wrong path would read as empty and the search after the wipe would pass
  // without proving anything.
  ASSERT_NE(before.find(names[0]), std::string::npos) << "the fixture reaches the files";

  run(wipeLocalMirror(db_));
  const auto after = bytesOf(file) + bytesOf(file.string() + "-wal");
  for (const auto& name : names)
    EXPECT_EQ(after.find(name), std::string::npos) << name;
  EXPECT_EQ(count("SELECT COUNT(*) FROM notification_inbox"), 1);
}

TEST_F(WipeTest, StopsAtTheFirstFailureWithoutThrowing) {
  // The trigger fires per deleted row, so it needs the day seeded in SetUp. The five tables ahead
  // of routine_days are emptied first.
  exec("CREATE TRIGGER refuse BEFORE DELETE ON routine_days BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_NO_THROW(run(wipeLocalMirror(db_)));
  // Children before the failing table are gone; it and its parents remain.
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercises"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routine_days"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines"), 1);
  // Dead letters are cleared only after the last table, so a wipe that stopped early still has
  // them.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters"), 1);
}

}  // namespace
}  // namespace kovra::db
