// The stores over a filled mirror: the routine list of a trainer with 500
// routines, one 8-day routine with 60 exercises and 300 sets in detail, and
// adherence for 100 clients with 25,000 logs. Medians of repeated runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "backend/backend_client.h"
#include "backend/http/soup_transport.h"
#include "base/async/block_on.h"
#include "i18n/catalogs.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/database.h"
#include "src/lib/db/database_bootstrap.h"
#include "tests/support/temp_directory.h"
#include "ui/stores/adherence_queries.h"
#include "ui/stores/window_stores.h"

namespace {

using namespace kovra;
using Clock = std::chrono::steady_clock;

constexpr int kRoutines = 500;
constexpr int kClients = 100;
constexpr int kLogs = 25'000;
// Odd, so the median is the value at index 12 of the 25 sorted times.
constexpr int kRuns = 25;
// A fixed clock in seconds: the log dates and the adherence calculation both start from it, so the
// results don't depend on the day the benchmark runs.
constexpr std::int64_t kNow = 1'700'000'000;

// Waits for the statement to finish, which the fills rely on: later inserts select from rows
// written by earlier ones.
void exec(db::Database& database, const std::string& sql) {
  async::blockOn(database.execute(db::Statement{sql, {}}));
}

// 499 routines of 4 days x 5 exercises x 3 sets, and "big": 8 days, 60 exercises, 300 sets.
void fillRoutines(db::Database& database) {
  // Counts i from 0 to 498. Routines whose i is a multiple of 5 have no client, and the first 100
  // are active; r7 belongs to c7 and was updated 420 seconds before kNow.
  exec(database,
       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 498) "
       "INSERT INTO routines (id, trainer_id, client_id, name, is_active, created_at, updated_at, "
       "synced_at) SELECT 'r' || i, 'trainer', CASE WHEN i % 5 = 0 THEN NULL ELSE 'c' || (i % " +
           std::to_string(kClients) + ") END, 'Routine ' || i, i < 100, " + std::to_string(kNow) +
           " - i * 3600, " + std::to_string(kNow) + " - i * 60, " + std::to_string(kNow) +
           " FROM n");
  // The 500th routine, which makes the total match kRoutines. Its fixed id lets the statements
  // below fill it separately.
  exec(database,
       "INSERT INTO routines (id, trainer_id, name, created_at, updated_at) VALUES ('big', "
       "'trainer', 'Big', 1, 1)");
  // The join gives four days to each routine already stored, 499 x 4 = 1,996 rows. "big" exists by
  // now, so it has to be excluded by id.
  exec(database,
       "WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM d WHERE i < 3) "
       "INSERT INTO routine_days (id, routine_id, day_name, weekday, \"order\") "
       "SELECT r.id || '-d' || d.i, r.id, 'day-' || d.i, d.i + 1, d.i FROM routines r, d "
       "WHERE r.id <> 'big'");
  exec(database,
       "WITH RECURSIVE d(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM d WHERE i < 7) "
       "INSERT INTO routine_days (id, routine_id, day_name, weekday, \"order\") "
       "SELECT 'big-d' || i, 'big', 'Day ' || i, NULL, i FROM d");
  // Five exercises for each of the 1,996 days, 9,980 in all, with ids such as "r7-d2-e4" built
  // from the day's id.
  exec(database,
       "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < 4) "
       "INSERT INTO exercises (id, routine_day_id, name, sets, reps, weight, \"order\") "
       "SELECT d.id || '-e' || e.i, d.id, 'Lift ' || e.i, 3, '8-10', '60 kg', e.i "
       "FROM routine_days d, e WHERE d.routine_id <> 'big'");
  // 60 exercises over 8 days: 8, 8, 8, 8, 7, 7, 7, 7.
  exec(database,
       "WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < 59) "
       "INSERT INTO exercises (id, routine_day_id, name, sets, reps, weight, \"order\") "
       "SELECT 'big-e' || i, 'big-d' || (i % 8), 'Lift ' || i, 5, '8', '60 kg', i / 8 FROM e");
  // Three sets for each of the 9,980 exercises, 29,940 rows. The other routine ids begin with "r",
  // so the pattern leaves out just the big routine's exercises.
  exec(database,
       "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 3) "
       "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, set_type) "
       "SELECT x.id || '-s' || s.i, x.id, s.i, '8', 'working' FROM exercises x, s "
       "WHERE x.id NOT LIKE 'big-%'");
  // Five sets for each of the 60 exercises give the 300 that main checks; the first is a warm-up.
  exec(database,
       "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 5) "
       "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, set_type) "
       "SELECT x.id || '-s' || s.i, x.id, s.i, '8', CASE s.i WHEN 1 THEN 'warmup' ELSE "
       "'working' END FROM exercises x, s WHERE x.id LIKE 'big-%'");
}

// 250 logs per client over the last 250 days, one set log each.
void fillLogs(db::Database& database) {
  // Integer division turns the row number into a day and the remainder into a client. Row 12345 is
  // a hard log of c45, 123 days and 4 hours before kNow. The last row, 24999, lies 249 full days
  // back, plus its hours.
  exec(database,
       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kLogs - 1) +
           ") INSERT INTO exercise_logs (id, client_id, completed_at, difficulty_level) "
           "SELECT 'l' || i, 'c' || (i % " +
           std::to_string(kClients) + "), " + std::to_string(kNow) + " - (i / " +
           std::to_string(kClients) +
           ") * 86400 - (i % 7) * 3600, CASE i % 3 WHEN 0 THEN 'hard' WHEN 1 THEN 'easy' ELSE "
           "'medium' END FROM n");
  // Copies client and time from the log rows, so it must run after they are inserted.
  exec(database,
       "INSERT INTO exercise_set_logs (id, client_id, exercise_log_id, set_number, actual_reps, "
       "logged_at) SELECT 's' || id, client_id, id, 1, 8, completed_at FROM exercise_logs");
}

template <class Work>
double medianMs(Work work) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  testing::TempDirectory directory;
  native::sql::SqlService service(directory.path());
  service.addMigrations("sqlite:vantelo.db", native::migrationList());
  db::Database database(service);
  db::DatabaseBootstrap bootstrap(database);
  if (!async::blockOn(bootstrap.initializeDatabase()))
    return 1;
  // The tables are filled before the timed calls, so the cost of inserting is in none of the
  // figures.
  fillRoutines(database);
  fillLogs(database);

  backend::ConnectivitySource connectivity;
  i18n::Translator translator(i18n::loadEmbeddedCatalogs(), "en");
  // The stores take a client when they are constructed, so one is built here, although the
  // benchmark's data lies in the local database.
  backend::BackendClient client(backend::BackendSettings{"http://127.0.0.1:9", "anon"},
                                std::make_unique<backend::SoupTransport>(), nullptr, nullptr,
                                backend::AuthOptions{false, false});
  // Declared after the services it is given, so it is destroyed before them.
  ui::stores::WindowStores stores(
      ui::stores::WindowStoreServices{database, {}, client, connectivity, translator});

  const double listMs = medianMs([&] { async::blockOn(stores.routines.loadRoutines("trainer")); });
  // The timed call must have loaded the 499 generated routines and "big"; a short list would make
  // its time meaningless.
  if (stores.routines.state().routines.size() != kRoutines)
    return 1;
  const double detailMs =
      medianMs([&] { async::blockOn(stores.routines.loadRoutineDetail("big")); });
  // Counts what the last detail load left in the store. The expected figures follow from the fill:
  // 4 x 8 + 4 x 7 = 60 exercises, with 5 sets each.
  std::size_t sets = 0, exercises = 0;
  for (const auto& day : stores.routines.state().currentRoutine->routine_days) {
    exercises += day.exercises.size();
    for (const auto& exercise : day.exercises)
      sets += exercise.exercise_sets.size();
  }
  if (exercises != 60 || sets != 300)
    return 1;

  // The same ids, c0 to c99, that the SQL above gave to the logs and routines.
  std::vector<std::string> clients;
  for (int i = 0; i < kClients; ++i)
    clients.push_back("c" + std::to_string(i));
  const auto now = async::TimeMs(std::chrono::seconds(kNow));
  // Reads the logs without passing a date, as a comparison for the adherence figure below.
  const double everyLogMs =
      medianMs([&] { (void)async::blockOn(ui::stores::readLogsOfClients(database, clients)); });
  std::int64_t quiet = 0;
  // Covers the whole path for the client list: two reads for the clients together, then the
  // statistics, the strip and the status worked out in memory for each client.
  const double adherenceMs = medianMs([&] {
    const auto logs =
        async::blockOn(ui::stores::readAdherenceLogsOfClients(database, clients, now));
    const auto planned = async::blockOn(ui::stores::readPlannedSessions(database, clients));
    // Reset in each run, or the printed number would add up the quiet clients of all 25.
    quiet = 0;
    for (const auto& client : clients) {
      const auto found = logs.find(client);
      // Stands in for a client without logs. It lives as long as the reference mine, which may be
      // bound to it.
      const std::vector<ui::stores::AdherenceLog> none;
      const auto& mine = found != logs.end() ? found->second : none;
      const auto plan = planned.find(client);
      // A client without an entry among the planned sessions counts as having zero planned.
      const auto stats =
          ui::stores::adherenceStats(mine, now, plan != planned.end() ? plan->second : 0);
      (void)ui::stores::sevenDayStrip(mine, now);
      // The comparison adds 1 for a quiet client and 0 otherwise.
      quiet += ui::stores::trainingStatus(stats).kind == ui::stores::TrainingStatus::Kind::Quiet;
    }
  });

  // Printing waits until the checks have passed, so a failed run leaves no partial figures.
  std::printf("stores.routine_list.routines: %d routines\n", kRoutines);
  std::printf("stores.routine_list.median: %.2f ms\n", listMs);
  std::printf("stores.routine_detail.sets: %zu sets\n", sets);
  std::printf("stores.routine_detail.median: %.2f ms\n", detailMs);
  std::printf("stores.adherence.clients: %d clients\n", kClients);
  std::printf("stores.adherence.logs: %d logs\n", kLogs);
  std::printf("stores.adherence.median: %.2f ms\n", adherenceMs);
  std::printf("stores.adherence.read_every_log_median: %.2f ms\n", everyLogMs);
  // The cast matches the format, since the type behind int64_t differs between platforms.
  std::printf("stores.adherence.quiet_clients: %lld clients\n", static_cast<long long>(quiet));
  return 0;
}
