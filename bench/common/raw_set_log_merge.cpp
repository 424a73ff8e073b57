/*
 * Makes repeatable set-log rows and times their merge through the plain SQLite C API. The
 * project's own migrations and bootstrap statements build the tables before the clock starts. The
 * measured part then prepares one statement and reuses it for every row inside one transaction.
 */
#include "bench/common/raw_set_log_merge.h"

#include <sqlite3.h>

#include <chrono>

#include "native/migration_list.h"
#include "native/services/sql/migration_runner.h"
#include "native/services/sql/sqlite_database.h"
#include "src/lib/db/database_bootstrap.h"

namespace kovra::bench {

// Values depend only on the index, so every merge gets the same data. Row 5 is "set-log-5" in
// "log-1": set 2, 8 reps, "45 kg", RPE 7. Four rows in a row share a log.
std::vector<SetLogRow> makeSetLogRows(int count) {
  std::vector<SetLogRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    rows.push_back({"set-log-" + std::to_string(i), "exercise-" + std::to_string(i % 40),
                    "client-" + std::to_string(i % 50), "log-" + std::to_string(i / 4), i % 4 + 1,
                    8 + i % 5, std::to_string(40 + i % 30) + " kg", 6 + i % 4,
                    1'700'000'000 + i * 60, 1'700'000'000 + i * 60 + 5});
  }
  return rows;
}

double rawSetLogMergeMilliseconds(const std::filesystem::path& file,
                                  const std::vector<SetLogRow>& rows) {
  native::sql::SqliteDatabase schema(file, "sqlite:raw.db");
  native::sql::applyMigrations(schema, native::migrationList());
  for (const auto& statement : db::bootstrapStatements())
    schema.executeScript(statement);
  // The upsert names this column, and it can only be added once the table exists.
  schema.executeScript("ALTER TABLE exercise_set_logs ADD COLUMN server_created_at INTEGER");

  const auto start = std::chrono::steady_clock::now();
  sqlite3* handle = schema.handle();
  sqlite3_stmt* upsert = nullptr;
  // A row whose id is already stored is overwritten except for pending_sync, which is absent from
  // the update list and keeps its value.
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
  // Without an explicit transaction SQLite would commit after each row, and those commits would
  // dominate the time.
  sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
  for (const auto& row : rows) {
    // Indexes count question marks, not columns: notes is a literal NULL, so logged_at is the
    // tenth column but parameter 9. SQLITE_TRANSIENT makes SQLite copy the text.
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
    // A stepped statement must be reset before it takes new values; the next round then replaces
    // all eleven.
    sqlite3_reset(upsert);
  }
  sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(upsert);
  // Read after the commit and the finalize, so both count towards the result.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace kovra::bench
