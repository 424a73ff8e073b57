/*
 * Runs applyMigrations against SQLite files on disk and checks the resulting schema, what a second
 * run skips, and what a refused or failed migration leaves behind. Calls to the fixture's open()
 * within a test reach one and the same file, so opening again stands in for a later start of the
 * program. Several failure tests make two attempts, each on a new connection, because a failure
 * has to repeat instead of being recorded as done. The parameterized suite at the end seeds a
 * relationship table first, runs the whole list over it and compares the rows that remain.
 */
#include "native/services/sql/migration_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/migration_list.h"
#include "native/services/sql/sql_error.h"
#include "tests/support/temp_directory.h"

namespace kovra::native::sql {
namespace {

class MigrationRunnerTest : public ::testing::Test {
 protected:
  // The path is the same on each call, so a new connection sees whatever an earlier one committed.
  std::unique_ptr<SqliteDatabase> open() {
    return std::make_unique<SqliteDatabase>(dir_.path() / "test.db", "sqlite:test.db");
  }

  // Reads column 0 and expects text there: std::get throws std::bad_variant_access on a NULL or a
  // number, which fails the test instead of returning a wrong value.
  static std::vector<std::string> strings(SqliteDatabase& db, const std::string& query) {
    std::vector<std::string> out;
    for (const auto& row : db.select(query, {}))
      out.push_back(std::get<std::string>(row.at(0)));
    return out;
  }

  // Meant for aggregates such as COUNT(*), which give one row even when nothing matches, so at(0)
  // has a row to read.
  static std::int64_t count(SqliteDatabase& db, const std::string& query) {
    return std::get<std::int64_t>(db.select(query, {}).at(0).at(0));
  }

  // A member, so it outlives the connections a test body holds in local variables.
  testing::TempDirectory dir_;
};

TEST_F(MigrationRunnerTest, FreshDatabaseGetsEveryTableAndTheWideUnique) {
  auto db = open();
  applyMigrations(*db, migrationList());
  // The escape makes the underscore literal and leaves out names that begin with one, such as
  // _kovra_migrations. Unescaped, "_" stands for any single character and the pattern would
  // exclude every table.
  EXPECT_EQ(
      strings(*db,
              "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
              "LIKE '\\_%' ESCAPE '\\' ORDER BY name"),
      (std::vector<std::string>{"exercise_logs", "exercise_set_logs", "exercise_sets", "exercises",
                                "notification_backfill_cursor", "notification_inbox",
                                "professional_clients", "profiles", "routine_days", "routines",
                                "set_log_watermarks", "sync_dead_letters"}));
  // One record per applied migration, and the list holds eight.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM _kovra_migrations"), 8);
  // The same client may hold a training and another kind of relationship.
  db->executeScript(
      "INSERT INTO professional_clients (id, professional_id, client_id, service_type, "
      "invited_at) VALUES ('a', 'p', 'c', 'training', 1), ('b', 'p', 'c', 'nutrition', 1)");
  // Repeats professional 'p', client 'c' and type 'training' under the new id 'c', so the primary
  // key cannot be what refuses the row.
  EXPECT_THROW(db->executeScript("INSERT INTO professional_clients (id, professional_id, "
                                 "client_id, service_type, invited_at) VALUES ('c', 'p', 'c', "
                                 "'training', 2)"),
               SqlError);
  // SQLite drops a table's indexes along with the table, so a migration that rebuilds this one has
  // to create both again.
  EXPECT_EQ(count(*db,
                  "SELECT COUNT(*) FROM sqlite_master WHERE name IN "
                  "('idx_professional_clients_professional_id', "
                  "'idx_professional_clients_client_id')"),
            2);
}

TEST_F(MigrationRunnerTest, ApplyingAgainRunsNothing) {
  auto db = open();
  applyMigrations(*db, migrationList());
  // The dropped table is the probe: had its migration run a second time, the table would be back
  // and the count would be 1. Checksums cover the migration text and not the schema, so the drop
  // does not make the second call throw.
  db->executeScript("DROP TABLE notification_backfill_cursor");
  applyMigrations(*db, migrationList());
  EXPECT_EQ(count(*db,
                  "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                  "'notification_backfill_cursor'"),
            0);
}

TEST_F(MigrationRunnerTest, AChangedAppliedMigrationRefusesEveryLaterOpen) {
  {
    // The scope closes this connection before the edited list is tried on a new one.
    auto db = open();
    applyMigrations(*db, migrationList());
  }
  auto edited = migrationList();
  // A trailing space changes nothing in what the SQL does but changes its checksum. The string is
  // declared outside the loop so that the text stays valid for both attempts even if the sql field
  // merely refers to it.
  const std::string withTrailingSpace = std::string(edited[2].sql) + " ";
  edited[2].sql = withTrailingSpace;
  // The second attempt shows that a refusal does not store the new checksum; if it did, this open
  // would succeed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto db = open();
    try {
      applyMigrations(*db, edited);
      FAIL() << "an edited migration must refuse the open";
    } catch (const SqlError& e) {
      // Index 2 in the list is version 3, and the message has to give the version and the name.
      EXPECT_NE(std::string(e.what()).find("migration 3 (notification_inbox)"), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find("changed"), std::string::npos) << e.what();
    }
  }
}

TEST_F(MigrationRunnerTest, AFailingMigrationLeavesNothingBehindAndKeepsFailing) {
  auto migrations = migrationList();
  // The first statement is valid and the second fails, so half_done already exists inside the
  // transaction when the error comes. Just a rollback can remove it.
  migrations.push_back(
      {9, "broken", "CREATE TABLE half_done (id TEXT); INSERT INTO nowhere VALUES (1)"});
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto db = open();
    try {
      applyMigrations(*db, migrations);
      FAIL() << "a failing migration must fail the open";
    } catch (const SqlError& e) {
      EXPECT_NE(std::string(e.what()).find("migration 9 (broken) failed: no such table: nowhere"),
                std::string::npos)
          << e.what();
    }
    // CREATE TABLE is transactional in SQLite, so a count of 0 shows the rollback happened.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'half_done'"), 0);
    // The first eight keep their own commits: the first attempt applies them before version 9
    // fails, and the second finds them recorded.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM _kovra_migrations"), 8);
  }
}

TEST_F(MigrationRunnerTest, AMigrationThatOpensItsOwnTransactionFails) {
  auto db = open();
  // SQLite refuses BEGIN while a transaction is open, and the runner has opened one, so the script
  // stops at its first statement and t is not created.
  const std::vector<Migration> migrations = {
      {1, "nested", "BEGIN; CREATE TABLE t (id TEXT); COMMIT"}};
  EXPECT_THROW(applyMigrations(*db, migrations), SqlError);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 't'"), 0);
}

TEST_F(MigrationRunnerTest, AMigrationThatEndsItsTransactionFailsEveryOpenAndIsNeverRecorded) {
  // The second script is the subtle one: its BEGIN leaves a transaction open again, so checking at
  // the end whether one is open would not notice the COMMIT. END TRANSACTION is another spelling
  // of COMMIT. The last script releases just its own savepoint, which leaves the outer transaction
  // running, and it has to be refused as well.
  const std::vector<std::string> scripts = {
      "CREATE TABLE early (id TEXT); COMMIT",
      "CREATE TABLE early (id TEXT); COMMIT; BEGIN",
      "CREATE TABLE early (id TEXT); END TRANSACTION",
      "CREATE TABLE early (id TEXT); ROLLBACK",
      "SAVEPOINT inner_step; CREATE TABLE early (id TEXT); RELEASE inner_step",
  };
  for (const auto& script : scripts) {
    // A new directory for each script keeps one script's leftovers from affecting the next; the
    // fixture's dir_ is not used here.
    testing::TempDirectory dir;
    auto migrations = migrationList();
    migrations.push_back({9, "ends its transaction", script});
    for (int attempt = 0; attempt < 2; ++attempt) {
      SqliteDatabase db(dir.path() / "test.db", "sqlite:test.db");
      try {
        applyMigrations(db, migrations);
        // Unlike FAIL, ADD_FAILURE does not return from the test, so the remaining scripts are
        // still tried.
        ADD_FAILURE() << "the open must fail: " << script;
      } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find("migration 9 (ends its transaction) failed"),
                  std::string::npos)
            << e.what();
      }
      EXPECT_EQ(count(db, "SELECT COUNT(*) FROM _kovra_migrations"), 8) << script;
      // Must hold even where the script's own COMMIT would have made the table permanent.
      EXPECT_EQ(count(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'early'"), 0) << script;
    }
  }
}

TEST_F(MigrationRunnerTest, PendingVersionsApplyInAscendingOrderWhateverTheListOrder) {
  auto db = open();
  // Version 2 inserts into the table that version 1 creates, so running them in list order would
  // fail with a missing table.
  const std::vector<Migration> migrations = {
      {2, "second", "INSERT INTO steps VALUES ('two')"},
      {1, "first", "CREATE TABLE steps (name TEXT)"},
  };
  applyMigrations(*db, migrations);
  EXPECT_EQ(strings(*db, "SELECT name FROM steps"), std::vector<std::string>{"two"});
}

// Rows of a relationship table that never carried the old two-column unique.
struct LegacyRow {
  const char* id;
  const char* serviceType;
  int pendingSync;
  // An empty value means the row was never synced and is inserted as NULL.
  std::optional<int> syncedAt;
  int invitedAt;
};

// Rows are inserted in the order given, while survivors must be listed in ascending id order,
// because the query that reads them back sorts by id.
struct SurvivorCase {
  const char* name;
  std::vector<LegacyRow> rows;
  std::vector<std::string> survivors;

  // GoogleTest prints a failing parameter through this operator; without it the output would be
  // the raw bytes of the struct.
  friend std::ostream& operator<<(std::ostream& out, const SurvivorCase& c) {
    return out << c.name;
  }
};

class MigrationTwoSurvivorTest : public MigrationRunnerTest,
                                 public ::testing::WithParamInterface<SurvivorCase> {};

// The expected ranking among colliding rows is: a pending change first, then the later synced_at
// with NULL lowest, then the later invited_at, then the greater id.
TEST_P(MigrationTwoSurvivorTest, KeepsTheRowThatMattersMost) {
  auto db = open();
  // Uniqueness here covers the id alone, so colliding rows can be inserted. No versions are
  // recorded yet, so the whole migration list runs over this table.
  db->executeScript(
      "CREATE TABLE professional_clients (id TEXT PRIMARY KEY, professional_id TEXT NOT NULL, "
      "client_id TEXT NOT NULL, gym_id TEXT, status TEXT NOT NULL DEFAULT 'pending', "
      "service_type TEXT NOT NULL DEFAULT 'training', share_cross_data INTEGER NOT NULL DEFAULT "
      "1, invited_at INTEGER NOT NULL, accepted_at INTEGER, synced_at INTEGER, pending_sync "
      "INTEGER NOT NULL DEFAULT 0)");
  for (const auto& row : GetParam().rows) {
    // Professional and client are the same for all rows, which leaves the service type to decide
    // whether two rows collide.
    db->execute(
        "INSERT INTO professional_clients (id, professional_id, client_id, service_type, "
        "pending_sync, synced_at, invited_at) VALUES (?, 'trainer', 'client', ?, ?, ?, ?)",
        {std::string(row.id), std::string(row.serviceType), std::int64_t{row.pendingSync},
         row.syncedAt ? SqlValue(std::int64_t{*row.syncedAt}) : SqlValue(),
         std::int64_t{row.invitedAt}});
  }
  applyMigrations(*db, migrationList());
  EXPECT_EQ(strings(*db, "SELECT id FROM professional_clients ORDER BY id"), GetParam().survivors);
}

// Several cases set the lower-ranked columns against the expected winner, so that a wrong order of
// comparison shows. In the first, b is synced at 500 and invited at 9 against 100 and 1 for a, yet
// a stays because its pending_sync is 1. In the third, b was invited later, 9 against 1, but its
// NULL synced_at loses to 5.
INSTANTIATE_TEST_SUITE_P(
    Collisions, MigrationTwoSurvivorTest,
    ::testing::Values(SurvivorCase{"PendingBeatsCleanSyncedLater",
                                   {{"a", "training", 1, 100, 1}, {"b", "training", 0, 500, 9}},
                                   {"a"}},
                      SurvivorCase{"LaterSyncedBeatsEarlierSynced",
                                   {{"b", "training", 0, 200, 1}, {"a", "training", 0, 100, 9}},
                                   {"b"}},
                      SurvivorCase{
                          "NeverSyncedLosesToAnySynced",
                          {{"b", "training", 0, std::nullopt, 9}, {"a", "training", 0, 5, 1}},
                          {"a"}},
                      SurvivorCase{"LaterInvitedBreaksASyncTie",
                                   {{"b", "training", 0, 100, 10}, {"a", "training", 0, 100, 20}},
                                   {"a"}},
                      SurvivorCase{"GreaterIdBreaksAFullTie",
                                   {{"b", "training", 0, 100, 10}, {"a", "training", 0, 100, 10}},
                                   {"b"}},
                      SurvivorCase{"OtherServiceTypesDoNotCollide",
                                   {{"a", "training", 0, 100, 10}, {"b", "nutrition", 0, 100, 10}},
                                   {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kovra::native::sql
