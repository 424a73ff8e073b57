// Merging pulled set logs into an empty mirror: through the data layer (one
// upsert at a time through the SQL service, as the pull does) against the
// floor of raw SQLite prepared statements in one transaction.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "native/migration_list.h"
#include "native/services/sql/migration_runner.h"
#include "native/services/sql/sql_service.h"
#include "native/services/sql/sqlite_database.h"
#include "src/lib/async/block_on.h"
#include "src/lib/db/database.h"
#include "src/lib/db/database_bootstrap.h"
#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"
#include "tests/support/temp_directory.h"

namespace {

using namespace kovra;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 10'000;

struct SetLog {
  std::string id;
  std::string exerciseId;
  std::string clientId;
  std::string exerciseLogId;
  std::int64_t setNumber;
  std::int64_t actualReps;
  std::string actualWeight;
  std::int64_t actualRpe;
  std::int64_t loggedAt;
  std::int64_t createdAt;
};

std::vector<SetLog> makeRows() {
  std::vector<SetLog> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    rows.push_back({"set-log-" + n, "exercise-" + std::to_string(i % 40),
                    "client-" + std::to_string(i % 50), "log-" + std::to_string(i / 4), i % 4 + 1,
                    8 + i % 5, std::to_string(40 + i % 30) + " kg", 6 + i % 4,
                    1'700'000'000 + i * 60, 1'700'000'000 + i * 60 + 5});
  }
  return rows;
}

async::Task<void> mergeThroughDataLayer(db::Database& database, const std::vector<SetLog>& rows) {
  const auto& t = db::exerciseSetLogs();
  const auto now = async::now();
  const auto conflict = db::OnConflict::updateColumns(
      db::columnNames(t.id), db::columnNames(t.exerciseId, t.clientId, t.exerciseLogId, t.setNumber,
                                             t.actualReps, t.actualWeight, t.actualRpe, t.notes,
                                             t.loggedAt, t.serverCreatedAt, t.syncedAt));
  for (const auto& row : rows) {
    using std::chrono::milliseconds;
    co_await db::insertRow(
        database, t,
        db::assignments(t.id(row.id), t.exerciseId(row.exerciseId), t.clientId(row.clientId),
                        t.exerciseLogId(row.exerciseLogId), t.setNumber(row.setNumber),
                        t.actualReps(row.actualReps), t.actualWeight(row.actualWeight),
                        t.actualRpe(row.actualRpe), t.notes(std::nullopt),
                        t.loggedAt(async::TimeMs(milliseconds(row.loggedAt * 1000))),
                        t.serverCreatedAt(async::TimeMs(milliseconds(row.createdAt * 1000))),
                        t.syncedAt(now), t.pendingSync(false)),
        conflict);
  }
}

double mergeRaw(const std::filesystem::path& file, const std::vector<SetLog>& rows) {
  native::sql::SqliteDatabase schema(file, "sqlite:raw.db");
  native::sql::applyMigrations(schema, native::migrationList());
  for (const auto& statement : db::bootstrapStatements())
    schema.executeScript(statement);
  schema.executeScript("ALTER TABLE exercise_set_logs ADD COLUMN server_created_at INTEGER");

  const auto start = Clock::now();
  sqlite3* handle = schema.handle();
  sqlite3_stmt* upsert = nullptr;
  sqlite3_prepare_v2(handle,
                     "INSERT INTO exercise_set_logs (id, exercise_id, client_id, exercise_log_id, "
                     "set_number, actual_reps, actual_weight, actual_rpe, notes, logged_at, "
                     "server_created_at, synced_at, pending_sync) VALUES "
                     "(?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, 0) ON CONFLICT (id) DO UPDATE SET "
                     "exercise_id = excluded.exercise_id, client_id = excluded.client_id, "
                     "exercise_log_id = excluded.exercise_log_id, set_number = "
                     "excluded.set_number, actual_reps = excluded.actual_reps, actual_weight = "
                     "excluded.actual_weight, actual_rpe = excluded.actual_rpe, notes = "
                     "excluded.notes, logged_at = excluded.logged_at, server_created_at = "
                     "excluded.server_created_at, synced_at = excluded.synced_at",
                     -1, &upsert, nullptr);
  sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
  for (const auto& row : rows) {
    sqlite3_bind_text(upsert, 1, row.id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(upsert, 2, row.exerciseId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(upsert, 3, row.clientId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(upsert, 4, row.exerciseLogId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(upsert, 5, row.setNumber);
    sqlite3_bind_int64(upsert, 6, row.actualReps);
    sqlite3_bind_text(upsert, 7, row.actualWeight.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(upsert, 8, row.actualRpe);
    sqlite3_bind_int64(upsert, 9, row.loggedAt);
    sqlite3_bind_int64(upsert, 10, row.createdAt);
    sqlite3_bind_int64(upsert, 11, 1'700'000'000);
    sqlite3_step(upsert);
    sqlite3_reset(upsert);
  }
  sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(upsert);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  testing::TempDirectory directory;
  const auto rows = makeRows();

  native::sql::SqlService service(directory.path());
  service.addMigrations("sqlite:vantelo.db", native::migrationList());
  db::Database database(service);
  db::DatabaseBootstrap bootstrap(database);
  if (!async::blockOn(bootstrap.initializeDatabase()))
    return 1;

  const auto start = Clock::now();
  async::blockOn(mergeThroughDataLayer(database, rows));
  const double dataLayerMs =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const auto stored = async::blockOn(database.select("SELECT COUNT(*) FROM exercise_set_logs"));
  if (db::fromSql<std::int64_t>(stored.at(0).at(0)) != kRows)
    return 1;

  const double rawMs = mergeRaw(directory.path() / "raw.db", rows);

  std::printf("db.merge_set_logs.rows: %d rows\n", kRows);
  std::printf("db.merge_set_logs.data_layer: %.1f ms\n", dataLayerMs);
  std::printf("db.merge_set_logs.data_layer_rate: %.0f rows/s\n", kRows / (dataLayerMs / 1000));
  std::printf("db.merge_set_logs.raw_sqlite_one_transaction: %.1f ms\n", rawMs);
  std::printf("db.merge_set_logs.ratio: %.1f x\n", dataLayerMs / rawMs);
  return 0;
}
