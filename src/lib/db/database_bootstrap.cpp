/*
 * Brings the mirror's schema up to date at start-up: open, run the embedded script, add late
 * columns, fill in weekdays, then compare the live columns with the table objects. The order
 * matters, since the later steps alter or inspect tables the script declares. A failed late column
 * is ignored and a failed weekday upgrade only logged, but a failure in the open, the script or
 * the drift check makes the run return false.
 */
#include "src/lib/db/database_bootstrap.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "base/log/log.h"
#include "base/text/plain_text.h"
#include "kovra_db_scripts.h"
#include "src/lib/db/column_value.h"
#include "src/lib/db/tables.h"

namespace kovra::db {
namespace {

// Keep the array size equal to the entries: a larger one would leave an empty string to be
// executed as a statement.
constexpr std::array<std::string_view, 2> kLateColumns = {
    "ALTER TABLE exercise_logs ADD COLUMN exercise_name_snapshot TEXT",
    "ALTER TABLE exercise_set_logs ADD COLUMN server_created_at INTEGER",
};

// Key of the row that marks the upgrade as done. Changing it makes the upgrade run again on
// installs that already have it.
constexpr std::string_view kWeekdayMarker = "routine_days.weekday";

// Weekday names recognised by the upgrade, compared after trim and lower().
struct WeekdayNames {
  // 0 is Sunday and 6 is Saturday.
  std::int64_t weekday;
  std::vector<std::string> names;
};

// Write names in lower case and without outer blanks: the query normalises the stored day name,
// not these.
const std::vector<WeekdayNames>& weekdayNames() {
  static const std::vector<WeekdayNames> names = {
      {0, {"sunday", "domingo", "domenica"}},
      {1, {"monday", "lunes", "lunedì", "lunedi"}},
      {2, {"tuesday", "martes", "martedì", "martedi"}},
      {3, {"wednesday", "miércoles", "miercoles", "mercoledì", "mercoledi"}},
      {4, {"thursday", "jueves", "giovedì", "giovedi"}},
      {5, {"friday", "viernes", "venerdì", "venerdi"}},
      {6, {"saturday", "sábado", "sabado", "sabato"}},
  };
  return names;
}

// The cast to unsigned char is required, as tolower is undefined for the negative values that
// bytes of accented letters can have.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<std::string> bootstrapStatements() {
  const auto script = embedded::findEmbeddedFile("bootstrap.sql");
  std::vector<std::string> statements;
  if (!script)
    return statements;
  std::string_view rest = *script;
  while (!rest.empty()) {
    // Every semicolon splits, even one inside a string literal, comment or trigger body, so the
    // script may use it only between statements. "A; ;B" gives "A" and "B".
    const auto end = rest.find(';');
    std::string piece(text::trimmed(rest.substr(0, end)));
    if (!piece.empty())
      statements.push_back(std::move(piece));
    if (end == std::string_view::npos)
      break;
    rest.remove_prefix(end + 1);
  }
  return statements;
}

async::Task<void> upgradeRoutineDayWeekdays(Database& db) {
  co_await db.execute(
      "CREATE TABLE IF NOT EXISTS local_backfills (name TEXT PRIMARY KEY, done_at INTEGER NOT "
      "NULL)");
  std::exception_ptr alterFailure;
  try {
    co_await db.execute("ALTER TABLE routine_days ADD COLUMN weekday INTEGER");
  } catch (const std::exception& e) {
    // The column usually exists already: created by the bootstrap or an earlier run.
    if (lowerAscii(e.what()).find("duplicate column") == std::string::npos) {
      alterFailure = std::current_exception();
    }
  }
  if (alterFailure)
    std::rethrow_exception(alterFailure);

  // Checked after the ALTER, so the column is ensured even when the backfill is already recorded.
  const SqlRows done = co_await db.select("SELECT 1 FROM local_backfills WHERE name = ?",
                                          std::string(kWeekdayMarker));
  if (!done.empty())
    co_return;

  // 'day-0' is Monday and 'day-6' Sunday; GLOB keeps the token's case significant.
  Statement update;
  // substr counts from 1, so position 5 is the digit: 'day-0' gives (0 + 1) % 7 = 1, and 'day-6'
  // gives 7 % 7 = 0.
  update.sql =
      "UPDATE routine_days SET weekday = CASE "
      "WHEN day_name GLOB 'day-[0-6]' THEN (CAST(substr(day_name, 5, 1) AS INTEGER) + 1) % 7";
  for (const auto& day : weekdayNames()) {
    update.sql += " WHEN lower(trim(day_name)) IN (";
    for (std::size_t i = 0; i < day.names.size(); ++i) {
      update.sql += i ? ", ?" : "?";
      // Names are bound in the order their placeholders are written; the two must stay in step.
      update.params.push_back(day.names[i]);
    }
    update.sql += ") THEN " + std::to_string(day.weekday);
  }
  // Only empty weekdays are touched, so a repeated run keeps those already set. Unrecognised names
  // stay NULL.
  update.sql += " ELSE NULL END WHERE weekday IS NULL";
  co_await db.execute(std::move(update));

  // Recorded last: if the update throws, no marker is written and a later run tries again.
  co_await db.execute(
      "INSERT OR IGNORE INTO local_backfills (name, done_at) VALUES (?, CAST(strftime('%s', "
      "'now') AS INTEGER))",
      std::string(kWeekdayMarker));
}

async::Task<std::optional<SchemaDriftError>> checkSchemaDrift(Database& db) {
  std::vector<SchemaDriftError::Finding> findings;
  for (const TableObject* table : mirroredTables()) {
    const std::string name(table->name());
    const SqlRows rows = co_await db.select("SELECT name FROM pragma_table_info(?)", name);
    if (rows.empty()) {
      findings.push_back({name, true, {}});
      continue;
    }
    std::vector<std::string> live;
    for (const auto& row : rows)
      live.push_back(lowerAscii(fromSql<std::string>(row.at(0))));
    SchemaDriftError::Finding finding{name, false, {}};
    for (const auto& column : table->columns()) {
      // Both sides are lowered because SQLite ignores case in column names. Extra live columns are
      // not reported.
      if (std::find(live.begin(), live.end(), lowerAscii(std::string(column.name))) == live.end()) {
        finding.missingColumns.emplace_back(column.name);
      }
    }
    if (!finding.missingColumns.empty())
      findings.push_back(std::move(finding));
  }
  if (findings.empty())
    co_return std::nullopt;
  co_return SchemaDriftError(std::move(findings));
}

async::Task<bool> DatabaseBootstrap::initializeDatabase() {
  if (succeeded_)
    co_return true;
  try {
    co_await db_.getDatabase();
    // A failing statement leaves the loop for the outer catch, so succeeded_ stays false and the
    // next call starts over.
    for (auto& statement : bootstrapStatements())
      co_await db_.execute(std::move(statement));

    for (std::string_view alter : kLateColumns) {
      try {
        co_await db_.execute(std::string(alter));
      } catch (...) {
        // Usually "duplicate column": it was added on an earlier start.
      }
    }

    try {
      co_await upgradeRoutineDayWeekdays(db_);
    } catch (...) {
      log::error("[routine_days.weekday] local upgrade failed; retrying on next start",
                 std::current_exception());
    }

    auto drift = co_await checkSchemaDrift(db_);
    if (drift) {
      log::warn(std::string("[db] schema drift — continuing degraded: ") + drift->what());
      // Moved only after the log line above has read its message. Drift does not stop the run from
      // succeeding.
      schemaDrift_ = std::move(drift);
    }
    succeeded_ = true;
    co_return true;
  } catch (...) {
    log::error("[db] initializeDatabase failed:", std::current_exception());
  }
  co_return false;
}

}  // namespace kovra::db
