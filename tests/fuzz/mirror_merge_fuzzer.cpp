// Rows of every synced table as a pull may receive them, merged into a real
// mirror as the pull does: each row goes in or is refused as malformed, no
// other failure escapes, and what is stored keeps the mirror's own rules.
//
// The first byte picks the table; the rest is the answer's JSON (a list of
// rows, or one row).

#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "base/async/block_on.h"
#include "base/async/virtual_clock.h"
#include "base/log/log.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/column_value.h"
#include "src/lib/db/database.h"
#include "src/lib/db/database_bootstrap.h"
#include "src/lib/db/query_error.h"
#include "src/lib/syncService/mirror_merges.h"
#include "src/lib/syncService/server_rows.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temp_directory.h"

namespace {

using nlohmann::json;
namespace async = kovra::async;
namespace db = kovra::db;
namespace merges = kovra::sync_service;
using kovra::fuzz::check;

// These names are joined into SQL text, so they must stay constants. Each table listed needs an id
// and a pending_sync column, because checkStoredValues asks for both.
const std::vector<std::string> kTables = {
    "profiles",  "professional_clients", "routines",      "routine_days",
    "exercises", "exercise_sets",        "exercise_logs", "exercise_set_logs"};

// A real database in a temporary directory, with its log silenced and its time virtual. The order
// of the members matters: the directory comes before the service that gets a path in it, then the
// database on that service, then the bootstrap on that database, and destruction runs the other
// way.
struct Mirror {
  Mirror() {
    // Registered before the bootstrap opens the database, so that the tables are there for the
    // merges.
    sql.addMigrations("sqlite:vantelo.db", kovra::native::migrationList());
    check(async::blockOn(bootstrap.initializeDatabase()), "the mirror did not open");
  }

  template <class T>
  T run(async::Task<T> task) {
    return async::blockOn(std::move(task));
  }
  // An empty id means the statement has no placeholder to bind. COUNT(*) without grouping yields
  // one row even for an empty table, so both at(0) calls find a value.
  std::int64_t count(const std::string& sql, const std::string& id = {}) {
    const auto rows = id.empty() ? run(database.select(sql)) : run(database.select(sql, id));
    return db::fromSql<std::int64_t>(rows.at(0).at(0));
  }
  void clear() {
    for (const auto& table : kTables)
      run(database.execute("DELETE FROM " + table));
  }

  kovra::log::ScopedSink quiet{[](kovra::log::Level, std::string_view) {}};
  kovra::testing::TempDirectory dir;
  async::VirtualClock clock;
  async::ScopedScheduler useClock{clock};
  kovra::native::sql::SqlService sql{dir.path() / "config"};
  db::Database database{sql};
  db::DatabaseBootstrap bootstrap{database};
};

// A refused row carries MalformedRow, a failed write the database's failure.
void checkFailures(const merges::MergedRows& merged, std::size_t rows) {
  // The set gathers the positions from all three lists, so a position listed twice makes it
  // smaller than the sum of their sizes.
  std::set<std::size_t> seen(merged.applied.begin(), merged.applied.end());
  for (const auto& [position, failure] : merged.malformed) {
    seen.insert(position);
    // The stored exception is thrown again to learn its type. One that is not a MalformedRow
    // passes the catch and ends the run; the loop below does the same for QueryError.
    try {
      std::rethrow_exception(failure);
    } catch (const merges::MalformedRow&) {
    }
  }
  for (const auto& [position, failure] : merged.failed) {
    seen.insert(position);
    try {
      std::rethrow_exception(failure);
    } catch (const db::QueryError&) {
    }
  }
  check(seen.size() == merged.applied.size() + merged.malformed.size() + merged.failed.size(),
        "a row reported twice");
  // Distinct positions, as many as there are rows and with the largest at rows - 1, must be
  // exactly 0 to rows - 1. For three rows, applied {0, 2} and malformed {1} pass. The test for
  // zero rows comes first because an empty set has no last element and rows - 1 would wrap.
  check(seen.size() == rows && (rows == 0 || *seen.rbegin() == rows - 1),
        "a row neither written nor refused");
}

// Rows keyed by id: each one written is stored under its id.
void checkStoredById(Mirror& mirror, const std::string& table, const std::vector<json>& rows,
                     const merges::MergedRows& merged) {
  for (const auto position : merged.applied) {
    // An applied row must have a text id; if it has none, the exception is not caught here and
    // ends the run. Two applied rows with the same id must share one stored row, as the count has
    // to be exactly 1.
    const std::string id = merges::requireText(rows[position], "id");
    check(mirror.count("SELECT COUNT(*) FROM " + table + " WHERE id = ?", id) == 1,
          "a written row missing from the mirror");
  }
}

// A single merge may refuse a row or fail its write, nothing else.
template <class Merge>
void mergeOne(Mirror& mirror, Merge merge) {
  // The merge arrives as a callable so that the task is also created inside the try, not only run
  // there.
  try {
    mirror.run(merge());
  } catch (const merges::MalformedRow&) {
  } catch (const db::QueryError&) {
  }
}

// Tries all trees in one merge first and returns if that reports success. Otherwise each level is
// merged separately, and a refused routine or day does not keep its children from being tried.
void mergeTrees(Mirror& mirror, const std::vector<json>& routines, async::TimeMs now) {
  if (mirror.run(merges::mergeRoutineTrees(mirror.database, routines, now)))
    return;
  // The pull's fallback: tree by tree, level by level.
  for (const auto& routine : routines) {
    mergeOne(mirror, [&] { return merges::mergeRoutine(mirror.database, routine, now); });
    // On a JSON value that is not an object, find gives end(), so a routine that is a number or a
    // string is skipped here without throwing. Days and exercises below rely on the same.
    const auto days = routine.find("routine_days");
    if (days == routine.end() || !days->is_array())
      continue;
    for (const auto& day : *days) {
      mergeOne(mirror, [&] { return merges::mergeRoutineDay(mirror.database, day, now); });
      const auto exercises = day.find("exercises");
      if (exercises == day.end() || !exercises->is_array())
        continue;
      for (const auto& exercise : *exercises) {
        mergeOne(mirror, [&] { return merges::mergeExercise(mirror.database, exercise, now); });
        const auto sets = exercise.find("exercise_sets");
        // Sets are merged as a whole list under their exercise's id, so without one there is
        // nothing to file them under.
        const auto id = merges::optionalText(exercise, "id");
        if (id && sets != exercise.end() && sets->is_array()) {
          mergeOne(mirror,
                   [&] { return merges::mergeExerciseSets(mirror.database, *id, *sets, now); });
        }
      }
    }
  }
}

// Looks at the tables themselves, whatever the merge reported. In SQL a comparison with NULL is
// not true, so a NULL set type, weekday or pending flag is not counted by these queries; a missing
// id is asked for with IS NULL.
void checkStoredValues(Mirror& mirror) {
  check(mirror.count("SELECT COUNT(*) FROM exercise_sets WHERE set_type NOT IN "
                     "('warmup', 'working', 'dropset', 'backoff')") == 0,
        "a set of an unknown type stored");
  check(mirror.count("SELECT COUNT(*) FROM routine_days WHERE weekday < 0 OR weekday > 6") == 0,
        "a weekday outside the week stored");
  for (const auto& table : kTables) {
    check(mirror.count("SELECT COUNT(*) FROM " + table + " WHERE pending_sync != 0") == 0,
          "a pulled row stored as pending");
    check(mirror.count("SELECT COUNT(*) FROM " + table + " WHERE id IS NULL") == 0,
          "a row stored without an id");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Mirror mirror;
  if (size < 1)
    return 0;
  // With exceptions turned off, broken JSON comes back as a discarded value, and the input is
  // dropped before the database is touched.
  const auto answer = json::parse(data + 1, data + size, nullptr, false);
  if (answer.is_discarded())
    return 0;
  std::vector<json> rows;
  // A lone object, number or null becomes a list of one, so the merges also meet rows that are not
  // objects.
  if (answer.is_array())
    rows.assign(answer.begin(), answer.end());
  else
    rows.push_back(answer);

  // The database is shared by all inputs; the counts below hold only if the rows of the previous
  // input are gone.
  mirror.clear();
  const async::TimeMs now = mirror.clock.wallNow();
  const merges::RefusedPushes none;
  // The byte wraps over six merges, so 9 picks exercise logs.
  switch (data[0] % 6) {
    case 0: {
      const auto merged = mirror.run(merges::mergeProfiles(mirror.database, rows, now));
      checkFailures(merged, rows.size());
      checkStoredById(mirror, "profiles", rows, merged);
      break;
    }
    case 1: {
      const auto merged = mirror.run(merges::mergeRelationships(mirror.database, rows, now, none));
      checkFailures(merged, rows.size());
      // Compared by number, not by id. Fewer stored than applied is allowed, which leaves room for
      // several rows ending up in one.
      check(mirror.count("SELECT COUNT(*) FROM professional_clients") <=
                static_cast<std::int64_t>(merged.applied.size()),
            "more relationships stored than written");
      break;
    }
    case 2:
      mergeTrees(mirror, rows, now);
      break;
    case 3: {
      const auto merged = mirror.run(merges::mergeExerciseLogs(mirror.database, rows, now));
      checkFailures(merged, rows.size());
      checkStoredById(mirror, "exercise_logs", rows, merged);
      break;
    }
    case 4: {
      // checkFailures wants every row accounted for, so the merge is told to go on after a failed
      // one.
      const auto merged = mirror.run(
          merges::mergeSetLogs(mirror.database, rows, now, merges::AfterAFailedRow::Continue));
      checkFailures(merged, rows.size());
      checkStoredById(mirror, "exercise_set_logs", rows, merged);
      break;
    }
    // Passes the answer itself, not the list made from it, so something other than a list reaches
    // the merge too. The tables were just cleared, so no exercise "e1" is stored.
    case 5:
      mergeOne(mirror,
               [&] { return merges::mergeExerciseSets(mirror.database, "e1", answer, now); });
      break;
  }
  checkStoredValues(mirror);
  return 0;
}
