/*
 * Writes rows the server sent as JSON into the local SQLite mirror, as inserts that turn into
 * updates when the row is already stored. For each table, one function reads a JSON row into
 * column values, throwing MalformedRow when it cannot, and another names the columns a stored row
 * may take from the server and on what condition. Pages of flat rows pass through mergeRows, which
 * prepares batches on a worker, writes them, and falls back to single rows when a batch fails.
 * Routine trees first read which local rows must be left alone, then build all their rows, and
 * only then write, parents before children.
 */
#include "src/lib/syncService/mirror_merges.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <set>

#include "base/async/offload.h"
#include "src/lib/db/query.h"
#include "src/lib/db/tables.h"
#include "src/lib/syncService/server_rows.h"

namespace kovra::sync_service {

using db::assignments;
using db::columnNames;
using db::OnConflict;

// A missing type and an unknown one both become "working". The comparison is exact, so "Warmup"
// with a capital is unknown too.
std::string normalizedSetType(const std::optional<std::string>& setType) {
  static const std::set<std::string> kKnown = {"warmup", "working", "dropset", "backoff"};
  return setType && kKnown.contains(*setType) ? *setType : "working";
}

namespace {

// A stored row may take the server's values when it carries no local
// change. A pending row keeps what the trainer typed, refused or not,
// until the trainer retries or discards it.
db::Condition notPendingLocally() {
  // This becomes the condition of the upsert's update part, where a bare column name means the
  // stored row. When it is false SQLite skips the update without an error, so a row kept for its
  // local change still counts as applied in MergedRows.
  return db::Condition{"(\"pending_sync\" = 0)", {}};
}

// A relationship the server refused because it holds the same pair under its
// own id takes that id: nothing in it was typed by the trainer.
db::Condition overwritableOrRefused(const db::TableObject& table, const RefusedPushes& refused) {
  // With two refused ids the result is ("pending_sync" = 0 OR "id" IN (?, ?)), and with none it is
  // just the first test. An empty list is skipped so that no empty IN () is written.
  db::Condition condition{"\"pending_sync\" = 0", {}};
  const auto found = refused.find(std::string(table.name()));
  if (found != refused.end() && !found->second.empty()) {
    condition.sql += " OR \"id\" IN (";
    for (std::size_t i = 0; i < found->second.size(); ++i) {
      condition.sql += i ? ", ?" : "?";
      condition.params.push_back(found->second[i]);
    }
    condition.sql += ")";
  }
  // The outer parentheses hold the OR together if the condition is joined to another with AND.
  condition.sql = "(" + condition.sql + ")";
  return condition;
}

// Required fields throw when they are missing, which rejects the row as a whole; optional ones
// become null or a default, such as "en" for the language. The row is marked as synced at `now`
// with nothing pending.
std::vector<db::Assignment> profileValues(const nlohmann::json& row, async::TimeMs now) {
  const auto& t = db::profiles();
  return assignments(t.id(requireText(row, "id")), t.email(requireText(row, "email")),
                     t.fullName(optionalText(row, "full_name")), t.role(requireText(row, "role")),
                     t.avatarUrl(optionalText(row, "avatar_url")),
                     t.language(optionalText(row, "language").value_or("en")),
                     t.createdAt(requireTime(row, "created_at")),
                     t.updatedAt(optionalText(row, "updated_at")), t.syncedAt(now),
                     t.pendingSync(false));
}

// The role and created_at are not in the update list, so they keep the values from the first
// insert.
OnConflict profileConflict() {
  const auto& t = db::profiles();
  return OnConflict::updateColumns(
      columnNames(t.id),
      columnNames(t.email, t.fullName, t.avatarUrl, t.language, t.updatedAt, t.syncedAt),
      notPendingLocally());
}

// Absent optional fields get the defaults of a new relationship: status "pending", service type
// "training" and shared data on.
std::vector<db::Assignment> relationshipValues(const nlohmann::json& row, async::TimeMs now) {
  const auto& t = db::professionalClients();
  return assignments(
      t.id(requireText(row, "id")), t.professionalId(requireText(row, "professional_id")),
      t.clientId(requireText(row, "client_id")), t.gymId(optionalText(row, "gym_id")),
      t.status(optionalText(row, "status").value_or("pending")),
      t.serviceType(optionalText(row, "service_type").value_or("training")),
      t.shareCrossData(optionalBool(row, "share_cross_data").value_or(true)),
      t.invitedAt(requireTime(row, "invited_at")), t.acceptedAt(optionalTime(row, "accepted_at")),
      t.syncedAt(now), t.pendingSync(false));
}

// The conflict is looked for on professional, client and service type, not on the id. That is how
// a local relationship meets the server's row for the same pair under another id, and why the id
// itself is among the updated columns.
OnConflict relationshipConflict(const RefusedPushes& refused) {
  const auto& t = db::professionalClients();
  return OnConflict::updateColumns(
      columnNames(t.professionalId, t.clientId, t.serviceType),
      columnNames(t.id, t.gymId, t.status, t.shareCrossData, t.acceptedAt, t.syncedAt),
      overwritableOrRefused(t, refused));
}

// The server's names differ from the mirror's here: logged_at is stored as completed_at, and
// sets_completed, reps_completed and weight_used go to the actual_* columns.
std::vector<db::Assignment> exerciseLogValues(const nlohmann::json& row, async::TimeMs now) {
  const auto& t = db::exerciseLogs();
  return assignments(t.id(requireText(row, "id")), t.exerciseId(optionalText(row, "exercise_id")),
                     t.exerciseNameSnapshot(optionalText(row, "exercise_name_snapshot")),
                     t.clientId(requireText(row, "client_id")),
                     t.completedAt(requireTime(row, "logged_at")),
                     t.difficultyLevel(requireText(row, "difficulty_level")),
                     t.actualSets(optionalInteger(row, "sets_completed")),
                     t.actualReps(optionalText(row, "reps_completed")),
                     t.actualWeight(optionalText(row, "weight_used")),
                     t.notes(optionalText(row, "notes")), t.syncedAt(now), t.pendingSync(false));
}

// There is no condition, so the server's values replace the listed columns even on a row with a
// pending change. The exercise, client and completion time stay as first stored.
OnConflict exerciseLogConflict() {
  const auto& t = db::exerciseLogs();
  return OnConflict::updateColumns(
      columnNames(t.id), columnNames(t.exerciseNameSnapshot, t.difficultyLevel, t.actualSets,
                                     t.actualReps, t.actualWeight, t.notes, t.syncedAt));
}

// Two times are kept apart: logged_at is required, while the server's created_at goes to
// server_created_at and may be null.
std::vector<db::Assignment> setLogValues(const nlohmann::json& row, async::TimeMs now) {
  const auto& t = db::exerciseSetLogs();
  return assignments(t.id(requireText(row, "id")), t.exerciseId(optionalText(row, "exercise_id")),
                     t.clientId(requireText(row, "client_id")),
                     t.exerciseLogId(optionalText(row, "exercise_log_id")),
                     t.setNumber(requireInteger(row, "set_number")),
                     t.actualReps(requireInteger(row, "actual_reps")),
                     t.actualWeight(optionalText(row, "actual_weight")),
                     t.actualRpe(optionalInteger(row, "actual_rpe")),
                     t.notes(optionalText(row, "notes")), t.loggedAt(requireTime(row, "logged_at")),
                     t.serverCreatedAt(optionalTime(row, "created_at")), t.syncedAt(now),
                     t.pendingSync(false));
}

// As with exercise logs, the update has no condition. It also covers the exercise, the client and
// the parent log, so a stored set log can be linked anew by a pull.
OnConflict setLogConflict() {
  const auto& t = db::exerciseSetLogs();
  return OnConflict::updateColumns(
      columnNames(t.id),
      columnNames(t.exerciseId, t.clientId, t.exerciseLogId, t.setNumber, t.actualReps,
                  t.actualWeight, t.actualRpe, t.notes, t.loggedAt, t.serverCreatedAt, t.syncedAt));
}

using RowValues = std::vector<db::Assignment> (*)(const nlohmann::json&, async::TimeMs);

// SQLite binds at most 32766 parameters to one statement.
constexpr std::size_t kMaxParameters = 32766;

// A page of rows turned into batch statements. Reading the JSON and building
// the statement text cost more than SQLite's own write, so it is done on a
// worker and the loop stays free for the next page's fetch.
struct PreparedPage {
  // Kept after the batches are built, because building moves the column values away and the
  // row-by-row path has to read them from the JSON again.
  std::vector<nlohmann::json> rows;
  // Input positions of the rows that could be read, in order.
  std::vector<std::size_t> usable;
  // Input position and exception of each row that could not be read; such a row is in no batch.
  std::vector<std::pair<std::size_t, std::exception_ptr>> malformed;
  // Batch k holds usable rows [k * perBatch, (k + 1) * perBatch); none when
  // building it failed, and then its rows go in one by one.
  std::size_t perBatch = 1;
  std::vector<std::optional<db::Statement>> batches;
  double milliseconds = 0;
};

// Runs on a worker and touches no database: it works only on its arguments and returns the
// finished statements. `now` stamps the rows as synced, while `defaultsTime` is handed on to the
// statement builder, the same for each batch.
PreparedPage preparePage(const db::TableObject& table, const OnConflict& conflict,
                         RowValues valuesOf, std::vector<nlohmann::json> rows, async::TimeMs now,
                         async::TimeMs defaultsTime) {
  const auto started = std::chrono::steady_clock::now();
  PreparedPage page;
  page.rows = std::move(rows);
  std::vector<std::vector<db::Assignment>> values;
  values.reserve(page.rows.size());
  page.usable.reserve(page.rows.size());
  for (std::size_t i = 0; i < page.rows.size(); ++i) {
    try {
      // If reading the row throws, neither vector has grown, so values[k] always belongs to
      // rows[usable[k]]. The batch ranges depend on this match.
      values.push_back(valuesOf(page.rows[i], now));
      page.usable.push_back(i);
    } catch (const MalformedRow&) {
      // Only MalformedRow is set aside per row. Another exception leaves the function and fails
      // the whole page.
      page.malformed.emplace_back(i, std::current_exception());
    }
  }
  // Assumes that a row binds at most one parameter per column. A table of 12 columns gives 32766 /
  // 12 = 2730 rows, or 32760 parameters; 10,000 readable rows then make four batches, the last
  // with 1810. The lower bound of 1 keeps the loop below moving forward.
  page.perBatch = std::max<std::size_t>(1, kMaxParameters / table.columns().size());
  for (std::size_t start = 0; start < values.size(); start += page.perBatch) {
    const std::size_t end = std::min(values.size(), start + page.perBatch);
    std::vector<std::vector<db::Assignment>> batch(
        std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(start)),
        std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(end)));
    try {
      page.batches.emplace_back(
          db::insertStatement(table, std::move(batch), conflict, defaultsTime));
    } catch (...) {
      // The empty entry holds the place of the failed batch. Without it the later batches would
      // shift, and batch k would no longer start at k * perBatch.
      page.batches.emplace_back(std::nullopt);
    }
  }
  page.milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return page;
}

// One statement per batch; a failed batch (which wrote nothing) is re-run row
// by row so that every row before the first failure still goes in.
async::Task<MergedRows> mergeRows(db::Database& database, const db::TableObject& table,
                                  OnConflict conflict, RowValues valuesOf,
                                  std::vector<nlohmann::json> rows, async::TimeMs now,
                                  AfterAFailedRow afterAFailedRow) {
  MergedRows result;
  if (rows.empty())
    co_return result;
  // The rows move into the job and come back inside the page, so they are not copied. The conflict
  // clause is copied since the single-row path needs it again, and the table is held by reference
  // and must outlive the job. The time for defaults is taken here, before the job is queued.
  auto prepare = [&table, conflict, valuesOf, rows = std::move(rows), now,
                  defaultsTime = async::now()]() mutable {
    return preparePage(table, conflict, valuesOf, std::move(rows), now, defaultsTime);
  };
  PreparedPage page = co_await async::offload(std::move(prepare));
  result.malformed = std::move(page.malformed);
  result.buildMilliseconds = page.milliseconds;

  for (std::size_t batch = 0; batch < page.batches.size(); ++batch) {
    // These bounds index `usable`, not the input, and must be computed just as in preparePage.
    const std::size_t start = batch * page.perBatch;
    const std::size_t end = std::min(page.usable.size(), start + page.perBatch);
    bool written = false;
    if (page.batches[batch]) {
      const auto writeStarted = std::chrono::steady_clock::now();
      const async::OffloadRecord before = async::offloadRecord();
      try {
        // The statement is moved out, so it can run only once; a retry has to go through the
        // single rows.
        co_await database.execute(std::move(*page.batches[batch]));
        written = true;
      } catch (...) {
        // The error is dropped on purpose: the single-row pass below meets the failing row again
        // and records its own error with its position.
        written = false;
      }
      // The statement's own job on the connection's worker when it can be told
      // apart, else the round trip (which includes waiting for the loop).
      const async::OffloadRecord after = async::offloadRecord();
      // If the count of jobs went from 7 to 8, the one job was this write and its own run time is
      // used; from 7 to 9, another job ran in between and the round trip is taken. A failed batch
      // adds its time too, but the single-row writes do not.
      result.writeMilliseconds += after.taken == before.taken + 1
                                      ? after.lastRunMilliseconds
                                      : std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - writeStarted)
                                            .count();
    }
    if (written) {
      // Translates back to input positions. If row 1 of four was malformed, `usable` is 0, 2, 3
      // and these are the positions reported.
      result.applied.insert(result.applied.end(),
                            page.usable.begin() + static_cast<std::ptrdiff_t>(start),
                            page.usable.begin() + static_cast<std::ptrdiff_t>(end));
      continue;
    }
    for (std::size_t i = start; i < end; ++i) {
      const std::size_t position = page.usable[i];
      std::exception_ptr failure;
      try {
        // The row was read without error in preparePage, so a failure here normally comes from the
        // database. The same `now` gives it the same sync time as the batches.
        co_await db::insertRow(database, table, valuesOf(page.rows[position], now), conflict);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!failure) {
        result.applied.push_back(position);
        continue;
      }
      // With Stop, the rows after this one, in this batch and in later ones, appear in neither
      // `applied` nor `failed`. A caller must not take their absence from `failed` as success.
      result.failed.emplace_back(position, failure);
      if (afterAFailedRow == AfterAFailedRow::Stop)
        co_return result;
    }
  }
  co_return result;
}

}  // namespace

// The single-row form reports nothing back: a malformed row or a database error reaches the caller
// as an exception.
async::Task<void> mergeProfile(db::Database& database, nlohmann::json row, async::TimeMs now) {
  co_await db::insertRow(database, db::profiles(), profileValues(row, now), profileConflict());
}

async::Task<MergedRows> mergeProfiles(db::Database& database, std::vector<nlohmann::json> rows,
                                      async::TimeMs now) {
  co_return co_await mergeRows(database, db::profiles(), profileConflict(), &profileValues,
                               std::move(rows), now, AfterAFailedRow::Continue);
}

// The refused ids are built into the conflict clause once and apply to the whole page. `refused`
// is a reference and must stay alive until that has happened.
async::Task<MergedRows> mergeRelationships(db::Database& database, std::vector<nlohmann::json> rows,
                                           async::TimeMs now, const RefusedPushes& refused) {
  co_return co_await mergeRows(database, db::professionalClients(), relationshipConflict(refused),
                               &relationshipValues, std::move(rows), now,
                               AfterAFailedRow::Continue);
}

async::Task<MergedRows> mergeExerciseLogs(db::Database& database, std::vector<nlohmann::json> rows,
                                          async::TimeMs now) {
  co_return co_await mergeRows(database, db::exerciseLogs(), exerciseLogConflict(),
                               &exerciseLogValues, std::move(rows), now, AfterAFailedRow::Continue);
}

// The caller chooses what a failed row means. With Stop, no readable row after the first failure
// is written, so the applied positions never reach past it.
async::Task<MergedRows> mergeSetLogs(db::Database& database, std::vector<nlohmann::json> rows,
                                     async::TimeMs now, AfterAFailedRow afterAFailedRow) {
  co_return co_await mergeRows(database, db::exerciseSetLogs(), setLogConflict(), &setLogValues,
                               std::move(rows), now, afterAFailedRow);
}

async::Task<void> mergeRelationship(db::Database& database, nlohmann::json row, async::TimeMs now,
                                    const RefusedPushes& refused) {
  co_await db::insertRow(database, db::professionalClients(), relationshipValues(row, now),
                         relationshipConflict(refused));
}

namespace {

// Reads only the routine's own fields; a nested routine_days list is ignored here. A routine
// without is_active is stored as inactive.
std::vector<db::Assignment> routineValues(const nlohmann::json& row, async::TimeMs now) {
  const auto& t = db::routines();
  return assignments(t.id(requireText(row, "id")), t.trainerId(requireText(row, "trainer_id")),
                     t.clientId(optionalText(row, "client_id")), t.name(requireText(row, "name")),
                     t.isActive(optionalBool(row, "is_active").value_or(false)),
                     t.progressionType(optionalText(row, "progression_type")),
                     t.createdAt(requireTime(row, "created_at")),
                     t.updatedAt(requireTime(row, "updated_at")), t.syncedAt(now),
                     t.pendingSync(false));
}

// The trainer and created_at stay as first stored, while the client may change, so a pull can
// assign the routine to someone else.
OnConflict routineConflict() {
  const auto& t = db::routines();
  return OnConflict::updateColumns(
      columnNames(t.id),
      columnNames(t.name, t.isActive, t.progressionType, t.clientId, t.updatedAt, t.syncedAt),
      notPendingLocally());
}

// A day is bound to no weekday or to one of 0 (Sunday) to 6; anything else
// would show as a day that never comes.
std::optional<std::int64_t> pulledWeekday(const nlohmann::json& row) {
  const auto weekday = optionalInteger(row, "weekday");
  // The key must be checked first, as reading a missing key of a const JSON object with [] is
  // undefined. Missing and null both mean no weekday, whereas 7, or a present value that gives no
  // integer, throws.
  const bool absent = !row.contains("weekday") || row["weekday"].is_null();
  if (!absent && (!weekday || *weekday < 0 || *weekday > 6))
    throw MalformedRow("weekday outside 0-6");
  return weekday;
}

std::vector<db::Assignment> routineDayValues(const nlohmann::json& row, async::TimeMs now) {
  const auto& t = db::routineDays();
  return assignments(t.id(requireText(row, "id")), t.routineId(requireText(row, "routine_id")),
                     t.dayName(requireText(row, "day_name")), t.weekday(pulledWeekday(row)),
                     t.order(requireInteger(row, "order")), t.syncedAt(now), t.pendingSync(false));
}

// The routine is not updated, so a pull cannot move a stored day to another routine. The same
// holds for an exercise and its day in exerciseConflict.
OnConflict routineDayConflict() {
  const auto& t = db::routineDays();
  return OnConflict::updateColumns(columnNames(t.id),
                                   columnNames(t.dayName, t.weekday, t.order, t.syncedAt),
                                   notPendingLocally());
}

std::vector<db::Assignment> exerciseValues(const nlohmann::json& row, async::TimeMs now) {
  const auto& t = db::exercises();
  return assignments(
      t.id(requireText(row, "id")), t.routineDayId(requireText(row, "routine_day_id")),
      t.name(requireText(row, "name")), t.youtubeUrl(optionalText(row, "youtube_url")),
      t.sets(requireInteger(row, "sets")), t.reps(requireText(row, "reps")),
      t.weight(optionalText(row, "weight")), t.restSeconds(optionalInteger(row, "rest_seconds")),
      t.notes(optionalText(row, "notes")), t.order(requireInteger(row, "order")),
      t.targetRpe(optionalInteger(row, "target_rpe")), t.syncedAt(now), t.pendingSync(false));
}

OnConflict exerciseConflict() {
  const auto& t = db::exercises();
  return OnConflict::updateColumns(
      columnNames(t.id),
      columnNames(t.name, t.youtubeUrl, t.sets, t.reps, t.weight, t.restSeconds, t.notes, t.order,
                  t.targetRpe, t.syncedAt),
      notPendingLocally());
}

// The exercise id comes from the caller, which knows the parent, and not from the set's own JSON.
std::vector<db::Assignment> exerciseSetValues(const nlohmann::json& set,
                                              const std::string& exerciseId, async::TimeMs now) {
  const auto& t = db::exerciseSets();
  std::string reps = optionalText(set, "reps").value_or("");
  // A "reps" that is present and not null wins, even when it is an empty text; only otherwise is
  // "target_reps" used, and with neither the reps are stored as empty text.
  if (!set.contains("reps") || set["reps"].is_null())
    reps = optionalText(set, "target_reps").value_or("");
  return assignments(t.id(requireText(set, "id")), t.exerciseId(exerciseId),
                     t.setNumber(requireInteger(set, "set_number")), t.reps(reps),
                     t.weight(optionalText(set, "target_weight")),
                     t.targetRpe(optionalInteger(set, "target_rpe")),
                     t.restSeconds(optionalInteger(set, "rest_seconds")),
                     t.setType(normalizedSetType(optionalText(set, "set_type"))),
                     t.notes(optionalText(set, "notes")), t.syncedAt(now), t.pendingSync(false));
}

// A set edited or deleted locally after the merge read it is still left alone:
// every write holds only while the stored set carries no local work.
db::Condition setUntouched() {
  // Stricter than notPendingLocally: a set marked as deleted is protected too, even when its
  // pending flag is off.
  const auto& t = db::exerciseSets();
  return db::allOf({db::eq(t.pendingSync, false), db::isNull(t.deletedAt)});
}

OnConflict exerciseSetConflict() {
  const auto& t = db::exerciseSets();
  return OnConflict::updateColumns(
      columnNames(t.id),
      columnNames(t.exerciseId, t.setNumber, t.reps, t.weight, t.targetRpe, t.restSeconds,
                  t.setType, t.notes, t.syncedAt),
      setUntouched());
}

// A missing key and a value that is not an array both count as no children. The result refers into
// `row` or to the shared empty list, so `row` must outlive it.
const nlohmann::json& childList(const nlohmann::json& row, const char* key) {
  static const nlohmann::json kNone = nlohmann::json::array();
  const auto found = row.find(key);
  return found != row.end() && found->is_array() ? *found : kNone;
}

// Rows in as few statements as the parameter limit allows.
async::Task<void> insertInChunks(db::Database& database, const db::TableObject& table,
                                 std::vector<std::vector<db::Assignment>> rows,
                                 OnConflict conflict) {
  // Half the limit is left free for parameters beyond the row values. With 12 columns that is
  // 32766 / 12 / 2 = 1365 rows a statement.
  const std::size_t perStatement =
      std::max<std::size_t>(1, kMaxParameters / table.columns().size() / 2);
  for (std::size_t start = 0; start < rows.size(); start += perStatement) {
    const std::size_t end = std::min(rows.size(), start + perStatement);
    std::vector<std::vector<db::Assignment>> chunk(
        std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(start)),
        std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(end)));
    // No transaction is opened here, so when a later chunk throws, the earlier ones are already
    // written.
    co_await db::insertRows(database, table, std::move(chunk), conflict);
  }
}

// The ids among `ids` of rows of `table` that match `where`, read 500 at a time.
async::Task<std::set<std::string>> idsMatching(db::Database& database, const db::TableObject& table,
                                               std::string_view idColumn, std::string where,
                                               std::vector<std::string> ids) {
  // 1200 ids take three queries of 500, 500 and 200, and an empty list takes none. `where` is
  // pasted into the SQL as it stands, so it must be fixed text; only the ids are bound as
  // parameters.
  std::set<std::string> found;
  for (std::size_t start = 0; start < ids.size(); start += 500) {
    const std::size_t end = std::min(ids.size(), start + 500);
    const std::string column = db::quoteIdentifier(idColumn);
    // The parentheses around `where` matter. AND binds tighter than OR, so without them a
    // condition such as "pending_sync = 1 OR deleted_at IS NOT NULL" would return pending rows
    // whatever their id.
    db::Statement statement{"SELECT DISTINCT " + column + " FROM " +
                                db::quoteIdentifier(table.name()) + " WHERE (" + where + ") AND " +
                                column + " IN (",
                            {}};
    for (std::size_t i = start; i < end; ++i) {
      statement.sql += i == start ? "?" : ", ?";
      statement.params.push_back(ids[i]);
    }
    statement.sql += ")";
    const auto rows = co_await database.select(std::move(statement));
    for (const auto& row : rows)
      found.insert(db::fromSql<std::string>(row.at(0)));
  }
  co_return found;
}

}  // namespace

// Writes the routine's own row only. Its days, exercises and sets go through the functions below,
// each with its own call.
async::Task<void> mergeRoutine(db::Database& database, nlohmann::json row, async::TimeMs now) {
  co_await db::insertRow(database, db::routines(), routineValues(row, now), routineConflict());
}

async::Task<void> mergeRoutineDay(db::Database& database, nlohmann::json row, async::TimeMs now) {
  co_await db::insertRow(database, db::routineDays(), routineDayValues(row, now),
                         routineDayConflict());
}

async::Task<void> mergeExercise(db::Database& database, nlohmann::json row, async::TimeMs now) {
  co_await db::insertRow(database, db::exercises(), exerciseValues(row, now), exerciseConflict());
}

// Makes the stored sets of one exercise equal to the pulled list: sets missing from it are
// deleted, the others inserted or updated. An empty list therefore removes them all. One set with
// local work is enough to leave the whole exercise alone.
async::Task<void> mergeExerciseSets(db::Database& database, std::string exerciseId,
                                    nlohmann::json sets, async::TimeMs now) {
  const auto& t = db::exerciseSets();
  const auto local = co_await db::selectRows(database, t, db::eq(t.exerciseId, exerciseId));
  for (const auto& row : local) {
    // Local per-set work is never overwritten or removed by a pull.
    if (row[t.pendingSync] || row[t.deletedAt])
      co_return;
  }
  std::vector<std::vector<db::Assignment>> pulled;
  std::set<std::string> pulledIds;
  // All sets are read before the first write, so a malformed one throws while the stored sets are
  // still whole.
  for (const auto& set : sets) {
    pulledIds.insert(requireText(set, "id"));
    pulled.push_back(exerciseSetValues(set, exerciseId, now));
  }
  std::vector<std::string> gone;
  for (const auto& row : local) {
    const std::string id = row[t.id];
    if (!pulledIds.contains(id))
      gone.push_back(id);
  }
  if (!gone.empty()) {
    // The condition is tested again in the delete itself because a local edit may have come in
    // while this coroutine was suspended after its read.
    db::Condition goneAndUntouched = db::allOf({db::inList(t.id, gone), setUntouched()});
    co_await db::deleteRows(database, t, std::move(goneAndUntouched));
  }
  // Runs after the delete, so when the server has replaced set 1 by a new row with the same
  // number, the two are never stored side by side.
  co_await db::insertRows(database, t, std::move(pulled), exerciseSetConflict());
}

// Merges whole routines in few statements. It returns false when a row is malformed, in which case
// nothing was written, or when a write fails, in which case earlier statements may have taken
// effect. `routines` is read again after suspensions, so the caller must keep it alive until the
// task ends.
async::Task<bool> mergeRoutineTrees(db::Database& database,
                                    const std::vector<nlohmann::json>& routines,
                                    async::TimeMs now) {
  // A first walk only collects ids, so that the local state can be read in bulk instead of once
  // per row.
  std::vector<std::string> routineIds, dayIds, exerciseIds;
  try {
    for (const auto& routine : routines) {
      routineIds.push_back(requireText(routine, "id"));
      for (const auto& day : childList(routine, "routine_days")) {
        dayIds.push_back(requireText(day, "id"));
        for (const auto& exercise : childList(day, "exercises"))
          exerciseIds.push_back(requireText(exercise, "id"));
      }
    }
  } catch (const MalformedRow&) {
    co_return false;
  }

  // What the walk below must leave alone, read up front.
  const std::set<std::string> deletedRoutines =
      co_await idsMatching(database, db::routines(), "id", "deleted_at IS NOT NULL", routineIds);
  const std::set<std::string> deletedDays =
      co_await idsMatching(database, db::routineDays(), "id", "deleted_at IS NOT NULL", dayIds);
  const std::set<std::string> deletedExercises =
      co_await idsMatching(database, db::exercises(), "id", "deleted_at IS NOT NULL", exerciseIds);
  // Selects the exercise_id column, so the result holds exercises and not sets: those with at
  // least one set that is pending or marked as deleted.
  const std::set<std::string> exercisesWithLocalSetWork =
      co_await idsMatching(database, db::exerciseSets(), "exercise_id",
                           "pending_sync = 1 OR deleted_at IS NOT NULL", exerciseIds);
  // Stored set ids by exercise, compared further down with the pulled ids to find the sets the
  // server no longer has.
  std::map<std::string, std::vector<std::string>> localSets;
  for (std::size_t start = 0; start < exerciseIds.size(); start += 500) {
    const std::size_t end = std::min(exerciseIds.size(), start + 500);
    const std::vector<std::string> chunk(exerciseIds.begin() + static_cast<std::ptrdiff_t>(start),
                                         exerciseIds.begin() + static_cast<std::ptrdiff_t>(end));
    const auto& t = db::exerciseSets();
    const auto rows = co_await db::selectRows(database, t, db::inList(t.exerciseId, chunk));
    for (const auto& row : rows)
      localSets[row[t.exerciseId]].push_back(row[t.id]);
  }

  std::vector<std::vector<db::Assignment>> routineRows, dayRows, exerciseRows, setRows;
  std::vector<std::string> setsGone;
  try {
    for (const auto& routine : routines) {
      // Skipping a routine deleted locally skips its days, exercises and sets too, so the pull
      // neither revives it nor writes children below it. Days and exercises follow the same rule.
      if (deletedRoutines.contains(requireText(routine, "id")))
        continue;
      routineRows.push_back(routineValues(routine, now));
      for (const auto& day : childList(routine, "routine_days")) {
        if (deletedDays.contains(requireText(day, "id")))
          continue;
        dayRows.push_back(routineDayValues(day, now));
        for (const auto& exercise : childList(day, "exercises")) {
          const std::string exerciseId = requireText(exercise, "id");
          if (deletedExercises.contains(exerciseId))
            continue;
          exerciseRows.push_back(exerciseValues(exercise, now));
          // childList would not do here, because a missing list and an empty one differ: without
          // "exercise_sets" the stored sets are left as they are, while an empty array marks them
          // all as gone.
          const auto sets = exercise.find("exercise_sets");
          if (sets == exercise.end() || !sets->is_array() ||
              exercisesWithLocalSetWork.contains(exerciseId)) {
            continue;
          }
          std::set<std::string> pulledIds;
          for (const auto& set : *sets) {
            pulledIds.insert(requireText(set, "id"));
            setRows.push_back(exerciseSetValues(set, exerciseId, now));
          }
          // An exercise with no stored sets yields an empty list here, so nothing is marked as
          // gone.
          for (const auto& id : localSets[exerciseId]) {
            if (!pulledIds.contains(id))
              setsGone.push_back(id);
          }
        }
      }
    }
  } catch (const MalformedRow&) {
    // Still ahead of the first write, so one bad row anywhere rejects all the trees and leaves the
    // mirror unchanged.
    co_return false;
  }

  try {
    // Routines, days and exercises are written in this order so that a child's parent is already
    // stored when the child arrives.
    co_await insertInChunks(database, db::routines(), std::move(routineRows), routineConflict());
    co_await insertInChunks(database, db::routineDays(), std::move(dayRows), routineDayConflict());
    co_await insertInChunks(database, db::exercises(), std::move(exerciseRows), exerciseConflict());
    const auto& t = db::exerciseSets();
    for (std::size_t start = 0; start < setsGone.size(); start += 500) {
      const std::size_t end = std::min(setsGone.size(), start + 500);
      const std::vector<std::string> chunk(setsGone.begin() + static_cast<std::ptrdiff_t>(start),
                                           setsGone.begin() + static_cast<std::ptrdiff_t>(end));
      // Sets edited or deleted since the reads above do not match and stay, as in
      // mergeExerciseSets.
      db::Condition goneAndUntouched = db::allOf({db::inList(t.id, chunk), setUntouched()});
      co_await db::deleteRows(database, t, std::move(goneAndUntouched));
    }
    co_await insertInChunks(database, t, std::move(setRows), exerciseSetConflict());
  } catch (...) {
    // The error itself is not passed on. Statements that succeeded before it are not undone here.
    co_return false;
  }
  co_return true;
}

// Single-row form of mergeExerciseLogs with the same values and conflict clause, but it throws
// instead of reporting a failed row.
async::Task<void> mergeExerciseLog(db::Database& database, nlohmann::json row, async::TimeMs now) {
  co_await db::insertRow(database, db::exerciseLogs(), exerciseLogValues(row, now),
                         exerciseLogConflict());
}

async::Task<void> mergeSetLog(db::Database& database, nlohmann::json row, async::TimeMs now) {
  co_await db::insertRow(database, db::exerciseSetLogs(), setLogValues(row, now), setLogConflict());
}

}  // namespace kovra::sync_service
