/*
 * Runs the bootstrap against SQLite files on disk and checks the resulting schema, the weekday
 * upgrade, the drift report and the behaviour on failure. Tests put the file into a starting state
 * (absent, left by an earlier bootstrap, migrated only, or corrupt), then call bootstrap() and
 * read the tables back through the fixture's query helpers. A new process is imitated by a second
 * Database and DatabaseBootstrap over the same service_, which share none of the first pair's own
 * state.
 */
#include "src/lib/db/database_bootstrap.h"

#include <gtest/gtest.h>

#include <fstream>

#include "native/services/sql/sqlite_database.h"
#include "src/lib/db/mirror_test_fixture.h"

namespace kovra::db {
namespace {

class BootstrapTest : public MirrorTest {
 protected:
  // ALTER TABLE ... ADD COLUMN appends, so the last name tells whether a late column arrived. A
  // table that does not exist has no rows here and gives an empty string.
  std::string lastColumnOf(const std::string& table) {
    const auto names = column("SELECT name FROM pragma_table_info(?)", {table});
    return names.empty() ? "" : names.back();
  }
  bool hasIndex(const std::string& name) {
    return count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?", {name}) ==
           1;
  }
  // SQLite's automatic indexes for PRIMARY KEY and UNIQUE have a NULL sql, which COALESCE turns
  // into an empty line. Ordering by name makes two dumps comparable as plain text.
  std::string schemaText() {
    std::string text;
    for (const auto& sql : column("SELECT COALESCE(sql, '') FROM sqlite_master ORDER BY name")) {
      text += sql + "\n";
    }
    return text;
  }
  // A database file as an earlier bootstrap left it, before migrations existed.
  void createWithEarlierBootstrap() {
    // Nothing has been opened through service_ yet, and SQLite creates a missing file but not its
    // directory.
    std::filesystem::create_directories(service_.directory());
    // Opening the file directly bypasses db_, so its first open still lies ahead and finds these
    // tables in place.
    native::sql::SqliteDatabase raw(service_.directory() / "vantelo.db", "sqlite:vantelo.db");
    for (const auto& statement : bootstrapStatements())
      raw.executeScript(statement);
    // The weekday 5 deliberately disagrees with 'monday', which the upgrade would turn into 1. A 5
    // after the bootstrap therefore proves that the stored value was left alone.
    raw.executeScript(
        "INSERT INTO professional_clients (id, professional_id, client_id, invited_at) "
        "VALUES ('pc1', 't1', 'c1', 100);"
        "INSERT INTO routine_days (id, routine_id, day_name, \"order\", weekday) "
        "VALUES ('bound', 'r1', 'monday', 0, 5)");
    // Guards the starting state: if the index were here already, finding it later would prove
    // nothing about the bootstrap.
    EXPECT_TRUE(raw.select("SELECT 1 FROM sqlite_master WHERE name = 'idx_routines_is_active'", {})
                    .empty());
  }
};

TEST_F(BootstrapTest, BrandNewInstallEndsWithTheLiveSchemaAndNoDrift) {
  ASSERT_TRUE(bootstrap());
  // Migrations alone leave these three columns out, as the drift report test shows, so each one in
  // last place means the bootstrap added it.
  EXPECT_EQ(lastColumnOf("exercise_logs"), "exercise_name_snapshot");
  EXPECT_EQ(lastColumnOf("exercise_set_logs"), "server_created_at");
  EXPECT_EQ(lastColumnOf("routine_days"), "weekday");
  // The marker is stored even though a new install has no rows to upgrade.
  EXPECT_EQ(count("SELECT COUNT(*) FROM local_backfills WHERE name = 'routine_days.weekday'"), 1);
  EXPECT_FALSE(bootstrap_.schemaDriftError().has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM _kovra_migrations"), 8);
}

TEST_F(BootstrapTest, SecondRunInAProcessTouchesNothingAndANewProcessChangesNothing) {
  ASSERT_TRUE(bootstrap());
  // An unchanged statement count is stricter than an unchanged schema: the second call must not
  // send even a check to the database.
  const auto sent = sql_.statements.size();
  ASSERT_TRUE(bootstrap());
  EXPECT_EQ(sql_.statements.size(), sent);

  const std::string before = schemaText();
  // A fresh pair cannot know that the bootstrap already ran, so here only the schema text has to
  // stay equal, not the number of statements.
  Database nextProcess(service_);
  DatabaseBootstrap nextBootstrap(nextProcess);
  ASSERT_TRUE(run(nextBootstrap.initializeDatabase()));
  EXPECT_EQ(schemaText(), before);
}

TEST_F(BootstrapTest, InstallCreatedByAnEarlierBootstrapGetsTheMissingIndexesAndKeepsItsRows) {
  createWithEarlierBootstrap();
  ASSERT_TRUE(bootstrap());
  EXPECT_TRUE(hasIndex("idx_routines_is_active"));
  EXPECT_TRUE(hasIndex("idx_exercise_logs_exercise_id"));
  EXPECT_TRUE(hasIndex("idx_pending_sync_profiles"));
  EXPECT_TRUE(hasIndex("idx_professional_clients_professional_id"));
  EXPECT_EQ(column("SELECT id FROM professional_clients"), std::vector<std::string>{"pc1"});
  // The file held tables but no migration records, yet it ends with the same count as a new
  // install.
  EXPECT_EQ(count("SELECT COUNT(*) FROM _kovra_migrations"), 8);
  // A weekday that was already set is not touched by the upgrade.
  EXPECT_EQ(count("SELECT weekday FROM routine_days WHERE id = 'bound'"), 5);
  EXPECT_FALSE(bootstrap_.schemaDriftError().has_value());
}

// A stored day name and the weekday expected from it, counted from Sunday = 0 to Saturday = 6;
// null means the text is not recognised and the column stays NULL.
struct WeekdayCase {
  const char* dayName;
  std::optional<std::int64_t> weekday;
};

TEST_F(BootstrapTest, WeekdayUpgradeBindsTokensAndNamesInThreeLanguages) {
  // Tokens count from Monday as day-0, so day-N becomes (N + 1) mod 7: day-3 gives 4 and day-6
  // gives 0. Names match after trimming and in upper case, but the token must be lower case, and
  // an upper-case accented letter does not match its lower-case form.
  const std::vector<WeekdayCase> cases = {
      {"day-3", 4},     {"day-0", 1},     {"day-6", 0},      {" Lunes ", 1},
      {"Miércoles", 3}, {"mercoledì", 3}, {"SUNDAY", 0},     {"sabato", 6},
      {"Day-3", {}},    {"day-7", {}},    {"MIÉRCOLES", {}}, {"Push day", {}},
  };
  // Rows written before the weekday column existed, as on an old install.
  run(db_.getDatabase());
  // The index goes into the id, so the second loop can pair each stored row with its case.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    exec("INSERT INTO routine_days (id, routine_id, day_name, \"order\") VALUES (?, 'r', ?, ?)",
         {"d" + std::to_string(i), std::string(cases[i].dayName), std::int64_t(i)});
  }
  ASSERT_TRUE(bootstrap());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto stored = fromSql<std::optional<std::int64_t>>(
        rows("SELECT weekday FROM routine_days WHERE id = ?", {"d" + std::to_string(i)})
            .at(0)
            .at(0));
    EXPECT_EQ(stored, cases[i].weekday) << cases[i].dayName;
  }
}

TEST_F(BootstrapTest, OnceTheMarkerExistsLaterRowsAreNotUpgraded) {
  ASSERT_TRUE(bootstrap());
  // Written after the first bootstrap stored its marker. An upgrade would set 'monday' to 1, so
  // the NULL checked below shows that none ran.
  exec(
      "INSERT INTO routine_days (id, routine_id, day_name, \"order\") VALUES ('late', 'r', "
      "'monday', 0)");
  Database nextProcess(service_);
  DatabaseBootstrap nextBootstrap(nextProcess);
  ASSERT_TRUE(run(nextBootstrap.initializeDatabase()));
  EXPECT_TRUE(native::sql::isNull(rows("SELECT weekday FROM routine_days").at(0).at(0)));
}

TEST_F(BootstrapTest, AFailedWeekdayUpgradeIsLoggedAndRetriedAtTheNextStart) {
  run(db_.getDatabase());
  exec(
      "INSERT INTO routine_days (id, routine_id, day_name, \"order\") VALUES ('d', 'r', "
      "'friday', 0)");
  // Any UPDATE of routine_days now aborts, which makes the upgrade fail. Adding the weekday column
  // is an ALTER TABLE and does not fire the trigger.
  exec(
      "CREATE TRIGGER refuse AFTER UPDATE ON routine_days BEGIN SELECT RAISE(ABORT, 'busy'); "
      "END");
  ASSERT_TRUE(bootstrap());
  EXPECT_TRUE(logged("[routine_days.weekday] local upgrade failed; retrying on next start"));
  // The missing marker is what makes the next start try again, so it must not be stored when the
  // upgrade fails.
  EXPECT_EQ(count("SELECT COUNT(*) FROM local_backfills"), 0);

  exec("DROP TRIGGER refuse");
  Database nextProcess(service_);
  DatabaseBootstrap nextBootstrap(nextProcess);
  ASSERT_TRUE(run(nextBootstrap.initializeDatabase()));
  EXPECT_EQ(count("SELECT weekday FROM routine_days"), 5);
}

TEST_F(BootstrapTest, DriftReportNamesEachTableInOrder) {
  // Migrations alone lack the late columns; one table is dropped as well.
  run(db_.getDatabase());
  // Puts a missing table between tables that merely lack a column, so the report has to cover both
  // kinds.
  exec("DROP TABLE exercise_sets");
  const auto drift = run(checkSchemaDrift(db_));
  ASSERT_TRUE(drift.has_value());
  EXPECT_STREQ(drift->what(),
               "The local database does not match the declared table objects:\n"
               "  routine_days: missing weekday\n"
               "  exercise_sets: table missing entirely\n"
               "  exercise_set_logs: missing server_created_at\n"
               "  exercise_logs: missing exercise_name_snapshot\n"
               "Add a new column to the bootstrap's list of late columns (ALTER TABLE ... ADD "
               "COLUMN); never edit a migration that has already been applied.");
  // The report text lists four tables, but the accessors split them: one is missing and three have
  // drifted.
  EXPECT_EQ(drift->missingTables(), std::vector<std::string>{"exercise_sets"});
  ASSERT_EQ(drift->driftedTables().size(), 3u);
  EXPECT_EQ(drift->driftedTables()[0].missingColumns, std::vector<std::string>{"weekday"});
}

TEST_F(BootstrapTest, DriftLeavesTheApplicationRunningDegraded) {
  // A table an old build created without a column the table objects declare.
  std::filesystem::create_directories(service_.directory());
  {
    // The inner scope ends this handle before the bootstrap opens the same file.
    native::sql::SqliteDatabase raw(service_.directory() / "vantelo.db", "sqlite:vantelo.db");
    raw.executeScript(
        "CREATE TABLE exercises (id TEXT PRIMARY KEY, routine_day_id TEXT NOT NULL, name TEXT "
        "NOT NULL, youtube_url TEXT, sets INTEGER NOT NULL, reps TEXT NOT NULL, weight TEXT, "
        "rest_seconds INTEGER, notes TEXT, \"order\" INTEGER NOT NULL, synced_at INTEGER, "
        "pending_sync INTEGER NOT NULL DEFAULT 0, deleted_at INTEGER)");
  }
  // Drift does not turn the result into a failure; it is reported beside it through
  // schemaDriftError() and the log.
  EXPECT_TRUE(bootstrap());
  ASSERT_TRUE(bootstrap_.schemaDriftError().has_value());
  EXPECT_NE(
      std::string(bootstrap_.schemaDriftError()->what()).find("  exercises: missing target_rpe"),
      std::string::npos);
  EXPECT_TRUE(logged("[db] schema drift — continuing degraded: "));
}

TEST_F(BootstrapTest, AFailedOpenFailsTheBootstrapAndTheNextCallTriesAgain) {
  std::filesystem::create_directories(service_.directory());
  // The file has no SQLite header, so it cannot be opened as a database. The temporary stream
  // closes at the end of the statement, which puts the bytes on disk before the bootstrap reads
  // them.
  std::ofstream(service_.directory() / "vantelo.db") << std::string(4096, 'x');
  EXPECT_FALSE(bootstrap());
  EXPECT_TRUE(logged("[db] initializeDatabase failed:"));
  // With the log emptied, the line expected below can only come from the second call.
  logLines_.clear();
  EXPECT_FALSE(bootstrap());
  EXPECT_TRUE(logged("[db] initializeDatabase failed:"));
}

TEST(BootstrapScript, SplitsIntoCreateStatementsOnly) {
  const auto statements = bootstrapStatements();
  // An empty list would pass the loop below without checking anything.
  ASSERT_FALSE(statements.empty());
  for (const auto& statement : statements) {
    EXPECT_TRUE(statement.starts_with("CREATE TABLE IF NOT EXISTS") ||
                statement.starts_with("CREATE INDEX IF NOT EXISTS"))
        << statement;
  }
}

}  // namespace
}  // namespace kovra::db
