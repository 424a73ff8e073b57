// Merging pulled set logs into an empty mirror: through the data layer (one
// upsert at a time through the SQL service, as the pull does) against the
// floor of raw SQLite prepared statements in one transaction.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/common/raw_set_log_merge.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/async/block_on.h"
#include "src/lib/db/database.h"
#include "src/lib/db/database_bootstrap.h"
#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"
#include "tests/support/temp_directory.h"

namespace {

using namespace kovra;
using bench::SetLogRow;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 10'000;

async::Task<void> mergeThroughDataLayer(db::Database& database,
                                        const std::vector<SetLogRow>& rows) {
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

}  // namespace

int main() {
  testing::TempDirectory directory;
  const auto rows = bench::makeSetLogRows(kRows);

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

  const double rawMs = bench::rawSetLogMergeMilliseconds(directory.path() / "raw.db", rows);

  std::printf("db.merge_set_logs.rows: %d rows\n", kRows);
  std::printf("db.merge_set_logs.data_layer: %.1f ms\n", dataLayerMs);
  std::printf("db.merge_set_logs.data_layer_rate: %.0f rows/s\n", kRows / (dataLayerMs / 1000));
  std::printf("db.merge_set_logs.raw_sqlite_one_transaction: %.1f ms\n", rawMs);
  std::printf("db.merge_set_logs.ratio: %.1f x\n", dataLayerMs / rawMs);
  return 0;
}
