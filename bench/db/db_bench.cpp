// Merging pulled set logs into an empty mirror through the data layer, one
// upsert per row and one multi-row upsert per page of 1,000 (as the pull
// does), against the floor of raw SQLite prepared statements in one
// transaction.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/async/block_on.h"
#include "bench/common/raw_set_log_merge.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/database.h"
#include "src/lib/db/database_bootstrap.h"
#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"
#include "tests/support/temp_directory.h"

namespace {

using namespace kovra;
using bench::SetLogRow;
using Clock = std::chrono::steady_clock;

// With pages of 1,000 this makes ten multi-row upserts against 10,000 single ones.
constexpr int kRows = 10'000;

constexpr std::size_t kPageRows = 1000;

// Turns a row into column assignments. The caller passes `now`, so all rows of one merge carry the
// same sync time. Row times are in seconds and are multiplied by 1000 for TimeMs.
std::vector<db::Assignment> setLogValues(const SetLogRow& row, async::TimeMs now) {
  using std::chrono::milliseconds;
  const auto& t = db::exerciseSetLogs();
  // These are the same thirteen columns that the raw statement fills, which keeps the two timings
  // comparable.
  return db::assignments(t.id(row.id), t.exerciseId(row.exerciseId), t.clientId(row.clientId),
                         t.exerciseLogId(row.exerciseLogId), t.setNumber(row.setNumber),
                         t.actualReps(row.actualReps), t.actualWeight(row.actualWeight),
                         t.actualRpe(row.actualRpe), t.notes(std::nullopt),
                         t.loggedAt(async::TimeMs(milliseconds(row.loggedAt * 1000))),
                         t.serverCreatedAt(async::TimeMs(milliseconds(row.createdAt * 1000))),
                         t.syncedAt(now), t.pendingSync(false));
}

// Conflicts are matched on the id, and pendingSync is left out of the updated columns, as in the
// raw statement. Change both lists together, or the ratios compare different work.
db::OnConflict setLogConflict() {
  const auto& t = db::exerciseSetLogs();
  return db::OnConflict::updateColumns(
      db::columnNames(t.id), db::columnNames(t.exerciseId, t.clientId, t.exerciseLogId, t.setNumber,
                                             t.actualReps, t.actualWeight, t.actualRpe, t.notes,
                                             t.loggedAt, t.serverCreatedAt, t.syncedAt));
}

// Holds references to its arguments, so the database and rows must outlive the task; timeMerge
// does this by blocking until it is done. Each insert is awaited before the next starts.
async::Task<void> mergeRowByRow(db::Database& database, const std::vector<SetLogRow>& rows) {
  const auto now = async::now();
  for (const auto& row : rows)
    co_await db::insertRow(database, db::exerciseSetLogs(), setLogValues(row, now),
                           setLogConflict());
}

async::Task<void> mergeByPage(db::Database& database, const std::vector<SetLogRow>& rows) {
  const auto now = async::now();
  for (std::size_t start = 0; start < rows.size(); start += kPageRows) {
    std::vector<std::vector<db::Assignment>> page;
    // The lower of the two bounds lets the last page be short: 2,500 rows would give pages of
    // 1,000, 1,000 and 500.
    for (std::size_t i = start; i < std::min(rows.size(), start + kPageRows); ++i)
      page.push_back(setLogValues(rows[i], now));
    // The page is moved away here, and the next round builds a new one.
    co_await db::insertRows(database, db::exerciseSetLogs(), std::move(page), setLogConflict());
  }
}

using Merge = async::Task<void> (*)(db::Database&, const std::vector<SetLogRow>&);

// Milliseconds to merge `rows` into a fresh mirror in `directory`, or a negative
// value when the mirror did not end up with every row.
double timeMerge(const std::filesystem::path& directory, const std::vector<SetLogRow>& rows,
                 Merge merge) {
  // The service, database and bootstrap each rest on the one before, so the order of these
  // declarations matters; they are destroyed in reverse.
  native::sql::SqlService service(directory);
  service.addMigrations("sqlite:vantelo.db", native::migrationList());
  db::Database database(service);
  db::DatabaseBootstrap bootstrap(database);
  // The schema is set up before the clock starts, so its cost stays out of the result.
  if (!async::blockOn(bootstrap.initializeDatabase()))
    return -1;
  const auto start = Clock::now();
  async::blockOn(merge(database, rows));
  // Taken before the count below, so that query is not timed.
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const auto stored = async::blockOn(database.select("SELECT COUNT(*) FROM exercise_set_logs"));
  // The generated ids are distinct and the mirror starts empty, so an equal count means that no
  // row was lost.
  return db::fromSql<std::int64_t>(stored.at(0).at(0)) == static_cast<std::int64_t>(rows.size())
             ? ms
             : -1;
}

}  // namespace

// Times both data-layer merges and then the raw floor on the same rows. Each run has its own
// directory, so none finds rows left by another and turns its inserts into updates.
int main() {
  testing::TempDirectory rowByRowDir;
  testing::TempDirectory byPageDir;
  testing::TempDirectory rawDir;
  const auto rows = bench::makeSetLogRows(kRows);

  const double rowByRowMs = timeMerge(rowByRowDir.path(), rows, &mergeRowByRow);
  const double byPageMs = timeMerge(byPageDir.path(), rows, &mergeByPage);
  // Leaves before anything is printed, so an incomplete merge yields an exit code of 1 and no
  // figures.
  if (rowByRowMs < 0 || byPageMs < 0)
    return 1;
  const double rawMs = bench::rawSetLogMergeMilliseconds(rawDir.path() / "raw.db", rows);

  std::printf("db.merge_set_logs.rows: %d rows\n", kRows);
  std::printf("db.merge_set_logs.data_layer_row_by_row: %.1f ms\n", rowByRowMs);
  // Milliseconds are divided by 1000 to give rows per second: 10,000 rows in 500 ms is 20,000
  // rows/s.
  std::printf("db.merge_set_logs.data_layer_row_by_row_rate: %.0f rows/s\n",
              kRows / (rowByRowMs / 1000));
  std::printf("db.merge_set_logs.data_layer: %.1f ms\n", byPageMs);
  std::printf("db.merge_set_logs.data_layer_rate: %.0f rows/s\n", kRows / (byPageMs / 1000));
  std::printf("db.merge_set_logs.raw_sqlite_one_transaction: %.1f ms\n", rawMs);
  // Time over the raw floor, so 2.0 x means the data layer took twice as long as plain SQLite.
  std::printf("db.merge_set_logs.ratio_row_by_row: %.1f x\n", rowByRowMs / rawMs);
  std::printf("db.merge_set_logs.ratio: %.1f x\n", byPageMs / rawMs);
  return 0;
}
