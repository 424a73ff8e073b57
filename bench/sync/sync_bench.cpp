// A trainer's first sync into an empty mirror, from the local backend: 50
// clients, 25,000 set logs and 5,000 exercise logs pulled; then 2,000 pending
// local rows pushed. Compared with the raw-SQLite merge floor.

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backend/backend_client.h"
#include "backend/http/soup_transport.h"
#include "base/async/block_on.h"
#include "base/async/glib_scheduler.h"
#include "bench/common/backend_instance.h"
#include "bench/common/raw_set_log_merge.h"
#include "local-backend/tests/test_backend.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/column_value.h"
#include "src/lib/db/database_bootstrap.h"
#include "src/lib/db/generate_id.h"
#include "src/lib/syncService/mirror_pull.h"
#include "src/lib/syncService/sync_service.h"
#include "tests/support/temp_directory.h"

namespace {

using namespace kovra;
namespace lb = localbackend::testing;
using Clock = std::chrono::steady_clock;

// The loops below turn these into 50 x 500 = 25,000 set logs and 50 x 100 = 5,000 exercise logs on
// the server.
constexpr int kClients = 50;
constexpr int kSetLogsPerClient = 500;
constexpr int kExerciseLogsPerClient = 100;
// Keep this a multiple of four: the rows are inserted in kPendingRows / 4 groups of four, while
// the printed row count and the push rate use kPendingRows itself.
constexpr int kPendingRows = 2000;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Registers a fresh account, then signs in on the same client and takes the user id from that
// session. A failure of either step ends the process with code 1, so callers get an id without
// checking.
std::string signUp(backend::BackendClient& client, const std::string& role) {
  const std::string email = lb::uniqueEmail("bench-" + role);
  nlohmann::json metadata;
  metadata["full_name"] = "Bench " + role;
  metadata["role"] = role;
  if (async::blockOn(client.auth().signUp(email, "long-enough-pw", metadata)))
    std::exit(1);
  const auto session = async::blockOn(client.auth().signInWithPassword(email, "long-enough-pw"));
  if (!session.ok())
    std::exit(1);
  return session.data->user.id;
}

// Turns the scheduler until the promise settles. It looks at nothing but settled(), so main judges
// the push by counting the rows left pending.
void waitFor(async::Scheduler& scheduler, const async::Promise<void>& done) {
  while (!done.settled())
    scheduler.runOnce(true);
}

// Reads the mirror through SqlService instead of db::Database. The query must return a row whose
// first column is an integer; at() throws on an empty result.
std::int64_t count(native::sql::SqlService& sql, const std::string& query) {
  const auto rows = async::blockOn(sql.select("sqlite:vantelo.db", query, {}));
  return db::fromSql<std::int64_t>(rows.at(0).at(0));
}

}  // namespace

int main() {
  // Declared first so that it is destroyed last: the clients and the sync service below go away
  // before the backend does.
  const bench::BackendInstance backend(KOVRA_LOCAL_BACKEND_BINARY, KOVRA_TEST_INSTANCE_DIR);
  if (!backend.started()) {
    std::fprintf(stderr, "the local backend did not start\n");
    return 1;
  }

  // Set up ahead of the first blockOn and declared before the objects that do async work, so it
  // also outlives them.
  async::GLibScheduler scheduler;
  async::ScopedScheduler use(scheduler);
  const backend::BackendSettings settings{lb::TestInstance::get().url,
                                          lb::TestInstance::get().anonKey};

  // The 50 client accounts are made through a separate BackendClient without session storage,
  // which keeps their sign-ins apart from the trainer's client that does the syncing.
  backend::BackendClient accounts(settings, std::make_unique<backend::SoupTransport>(), nullptr,
                                  nullptr, backend::AuthOptions{false, false});
  std::vector<std::string> clients;
  for (int i = 0; i < kClients; ++i)
    clients.push_back(signUp(accounts, "client"));

  // Holds the mirror and later raw.db. It has to outlive the SqlService built on its path, hence
  // its place before it.
  testing::TempDirectory directory;
  native::sql::SqlService sql(directory.path());
  // The migrations are registered before the bootstrap runs, under the same database name that
  // count() queries.
  sql.addMigrations("sqlite:vantelo.db", native::migrationList());
  db::Database database(sql);
  db::DatabaseBootstrap bootstrap(database);
  if (!async::blockOn(bootstrap.initializeDatabase()))
    return 1;
  backend::ConnectivitySource connectivity;
  backend::BackendClient client(settings, std::make_unique<backend::SoupTransport>(), nullptr,
                                std::make_unique<backend::MemorySessionStorage>(),
                                backend::AuthOptions{true, true});
  // Signing up also signs in, so this client already has the trainer's session when it is handed
  // to SyncService.
  const std::string trainer = signUp(client, "trainer");
  // Seeds the server and leaves the mirror alone, so the first sync has to fetch all of it. Each
  // client is linked to the trainer as active.
  for (const auto& id : clients) {
    lb::adminSql(
        "INSERT INTO public.professional_clients (professional_id, client_id, status) VALUES "
        "($1, $2, 'active')",
        {trainer, id});
    // One log per hour going back: n = 1 is an hour old and n = 100 is 100 hours old, so the times
    // within a client differ.
    lb::adminSql(
        "INSERT INTO public.exercise_logs (client_id, logged_at, difficulty_level, "
        "sets_completed, reps_completed, weight_used) SELECT $1::uuid, now() - (n || ' "
        "hours')::interval, 'medium', 3, '8,8,8', '60' FROM generate_series(1, " +
            std::to_string(kExerciseLogsPerClient) + ") AS n",
        {id});
    // Set numbers cycle through 1 to 5: n = 1 gives 2, n = 4 gives 5 and n = 5 gives 1. The times
    // are a minute apart.
    lb::adminSql(
        "INSERT INTO public.exercise_set_logs (client_id, set_number, actual_reps, "
        "actual_weight, logged_at) SELECT $1::uuid, 1 + n % 5, 8, '60', now() - (n || ' "
        "minutes')::interval FROM generate_series(1, " +
            std::to_string(kSetLogsPerClient) + ") AS n",
        {id});
  }

  sync_service::SyncService service(database, client, connectivity);
  // The clock starts after accounts, schema and seed rows are in place, so their cost stays out of
  // the pull time.
  auto start = Clock::now();
  waitFor(scheduler, service.sync());
  const double pullMs = millisecondsSince(start);
  // Read now because the second sync below pulls as well, and these getters report on the latest
  // pull.
  const auto merged = service.pull().lastMerge();
  const double firstPullMs = service.pull().lastPullMilliseconds();
  // The mirror began empty, so its row counts measure what the sync brought in: the logs plus the
  // profiles and the trainer's client links.
  const std::int64_t pulled = count(sql, "SELECT COUNT(*) FROM exercise_set_logs") +
                              count(sql, "SELECT COUNT(*) FROM exercise_logs") +
                              count(sql, "SELECT COUNT(*) FROM profiles") +
                              count(sql, "SELECT COUNT(*) FROM professional_clients");

  // 2,000 pending rows: routines, each with a day, an exercise and a set.
  for (int i = 0; i < kPendingRows / 4; ++i) {
    // Ids are made locally, so each child row can name its parent without a query. Inserts run
    // from parent to child, and 500 rounds of four rows give 2,000.
    const std::string routine = db::generateId(), day = db::generateId(),
                      exercise = db::generateId(), set = db::generateId();
    async::blockOn(database.execute(
        "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) "
        "VALUES (?, ?, ?, 1700000000, 1700000000, 1)",
        routine, trainer, "Routine " + std::to_string(i)));
    async::blockOn(database.execute(
        "INSERT INTO routine_days (id, routine_id, day_name, \"order\", pending_sync) VALUES (?, "
        "?, 'day-0', 0, 1)",
        day, routine));
    async::blockOn(database.execute(
        "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", pending_sync) "
        "VALUES (?, ?, 'Squat', 1, '5', 0, 1)",
        exercise, day));
    async::blockOn(database.execute(
        "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, pending_sync) VALUES (?, "
        "?, 1, '5', 1)",
        set, exercise));
  }
  // Restarted after the inserts, which are therefore not part of the push time.
  start = Clock::now();
  waitFor(scheduler, service.sync());
  const double pushMs = millisecondsSince(start);
  // This cycle pulls too, so its pull time is taken off to leave the push. A 900 ms cycle with a
  // 300 ms pull gives 600 ms, or 2,000 / 0.6 = about 3,333 rows/s.
  const double pushPullMs = service.pull().lastPullMilliseconds();
  const std::int64_t stillPending =
      count(sql, "SELECT COUNT(*) FROM routines WHERE pending_sync = 1");

  // Makes as many rows as there are set logs, 25,000, and merges them into a file of its own
  // beside the mirror, so both write to the same directory.
  const auto rawRows = bench::makeSetLogRows(kClients * kSetLogsPerClient);
  const double rawMs = bench::rawSetLogMergeMilliseconds(directory.path() / "raw.db", rawRows);
  // Milliseconds are divided by 1000 to get rows per second: 30,000 rows in 2,000 ms is 15,000
  // rows/s.
  const double pullRate = static_cast<double>(pulled) / (pullMs / 1000);
  const double rawRate = static_cast<double>(rawRows.size()) / (rawMs / 1000);
  // Uses the merge's own row count and time, leaving out fetching, whereas pullRate spreads the
  // pulled rows over the whole cycle.
  const double mergeRate = static_cast<double>(merged.rows) / (merged.milliseconds / 1000);

  std::printf("sync.pull.rows: %lld rows\n", static_cast<long long>(pulled));
  std::printf("sync.pull.wall: %.0f ms\n", pullMs);
  std::printf("sync.pull.rate: %.0f rows/s\n", pullRate);
  std::printf("sync.pull.merge.rows: %lld rows\n", static_cast<long long>(merged.rows));
  std::printf("sync.pull.merge.wall: %.0f ms\n", merged.milliseconds);
  std::printf("sync.pull.merge.rate: %.0f rows/s\n", mergeRate);
  std::printf("sync.pull.merge.build.wall: %.0f ms\n", merged.buildMilliseconds);
  std::printf("sync.pull.merge.write.wall: %.0f ms\n", merged.writeMilliseconds);
  std::printf("sync.pull.fetch_and_rest.wall: %.0f ms\n", pullMs - merged.milliseconds);
  std::printf("sync.pull.only.wall: %.0f ms\n", firstPullMs);
  std::printf("sync.push.rows: %d rows\n", kPendingRows);
  std::printf("sync.push.cycle.wall: %.0f ms\n", pushMs);
  std::printf("sync.push.cycle.pull.wall: %.0f ms\n", pushPullMs);
  std::printf("sync.push.wall: %.0f ms\n", pushMs - pushPullMs);
  std::printf("sync.push.rate: %.0f rows/s\n", kPendingRows / ((pushMs - pushPullMs) / 1000));
  std::printf("sync.push.left_pending: %lld rows\n", static_cast<long long>(stillPending));
  std::printf("sync.raw_sqlite_floor.rate: %.0f rows/s\n", rawRate);
  // A ratio of rates: a floor of 500,000 rows/s against a merge at 250,000 prints 2.0, and a value
  // below 1 would mean faster than the floor.
  std::printf("sync.pull.merge_rate_vs_floor: %.1f x slower\n", rawRate / mergeRate);
  std::printf("sync.pull.overall_rate_vs_floor: %.1f x slower\n", rawRate / pullRate);

  // Stopped while the database, client and scheduler it works with still exist. The exit code then
  // depends on whether any routine is still pending.
  service.stop();
  return stillPending == 0 ? 0 : 1;
}
