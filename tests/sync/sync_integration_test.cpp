// The sync service against the local backend instance of this test run: a
// fresh trainer of each test, a real mirror in a temporary directory.

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "backend/backend_client.h"
#include "backend/http/soup_transport.h"
#include "backend/http/url_encoding.h"
#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/glib_scheduler.h"
#include "base/async/testing/run_until.h"
#include "base/log/log.h"
#include "base/time/iso8601.h"
#include "local-backend/tests/test_backend.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/column_value.h"
#include "src/lib/db/database_bootstrap.h"
#include "src/lib/db/generate_id.h"
#include "src/lib/syncService/mirror_pull.h"
#include "src/lib/syncService/sync_service.h"
#include "tests/support/temp_directory.h"
#include "tests/sync/scripted_transport.h"

namespace kovra::sync_service {
namespace {

namespace lb = localbackend::testing;
using kovra::testing::ScriptedTransport;
using native::sql::SqlValue;

// One window's worth of sync: mirror, backend client and service.
struct Window {
  // Builds the stack from the mirror upward, and every part keeps using the ones before it.
  // Windows made with the same directory share one mirror, but each has its own in-memory session
  // storage, so a new Window starts signed out and the test must sign in before it can sync.
  Window(const std::filesystem::path& directory, ScriptedTransport& transport,
         SyncTimings timings = {})
      : sql(directory),
        database(sql),
        bootstrap(database),
        client(
            backend::BackendSettings{lb::TestInstance::get().url, lb::TestInstance::get().anonKey},
            std::make_unique<Forward>(transport), nullptr,
            std::make_unique<backend::MemorySessionStorage>(), backend::AuthOptions{true, false}),
        service(database, client, connectivity, timings) {
    // Migrations are registered under the database name here, before any test calls
    // initializeDatabase. The fixture's exec and rows use the same name, which is how they read
    // the mirror the service writes.
    sql.addMigrations("sqlite:vantelo.db", native::migrationList());
  }
  // As a window's services go: the engine stops first, the rest follows.
  ~Window() { service.stop(); }

  // The client owns its transport; the test keeps the scripted one.
  struct Forward final : backend::HttpTransport {
    // Holds a borrowed reference: the ScriptedTransport must outlive the Window, because requests
    // of a cycle still pass through it.
    explicit Forward(ScriptedTransport& inner) : inner(inner) {}
    async::Task<backend::HttpResponse> send(backend::HttpRequest request) override {
      // Hands back the inner task itself, so a script's outcome, including a thrown TransportError
      // or a wait without end, reaches the client unchanged.
      return inner.send(std::move(request));
    }
    ScriptedTransport& inner;
  };

  // The order of these members matters. They are built from top to bottom and destroyed in
  // reverse, so the service goes before the client and connectivity it was given, and the SQL
  // service outlives everything that reads through it.
  native::sql::SqlService sql;
  db::Database database;
  db::DatabaseBootstrap bootstrap;
  backend::ConnectivitySource connectivity;
  backend::BackendClient client;
  SyncService service;
};

class SyncIntegrationTest : public ::testing::Test {
 protected:
  // Runs before each test, so every test starts with an empty mirror and a newly registered
  // trainer. The server is shared by the whole run, which is why server-side checks look rows up
  // by id or by client instead of counting whole tables.
  void SetUp() override {
    window_ = std::make_unique<Window>(directory_.path(), scripted_);
    ASSERT_TRUE(run(window_->bootstrap.initializeDatabase()));
    trainerId_ = signUpAndSignIn(window_->client, "trainer", &trainerEmail_);
  }

  template <class T>
  T run(async::Task<T> task) {
    // Drives the test's event loop until the task is done, so a test body can stay ordinary code
    // instead of a coroutine.
    return async::blockOn(std::move(task));
  }
  void cycle(SyncService& service) {
    // Waits until the cycle has settled, which is not the same as having succeeded: a cycle that
    // gave up on a hung request passes here too. Tests that care about the outcome read lastError
    // or the rows afterwards.
    const auto done = service.sync();
    ASSERT_TRUE(async::testing::runUntil([&] { return done.settled(); }, std::chrono::seconds(60)));
  }
  void cycle() { cycle(window_->service); }

  std::string signUpAndSignIn(backend::BackendClient& client, const std::string& role,
                              std::string* emailOut = nullptr) {
    // A unique address per call keeps accounts apart on the shared server, where tests sign up one
    // after another with the same role.
    const std::string email = lb::uniqueEmail("sync-" + role);
    if (emailOut)
      *emailOut = email;
    nlohmann::json metadata;
    metadata["full_name"] = "Sync " + role;
    metadata["role"] = role;
    // signUp answers with an optional error, so an empty result is the success case.
    EXPECT_FALSE(run(client.auth().signUp(email, "long-enough-pw", metadata)).has_value());
    const auto session = run(client.auth().signInWithPassword(email, "long-enough-pw"));
    EXPECT_TRUE(session.ok());
    // An empty id after a failed sign-in keeps the helper from reading session data that is not
    // there; the expectation above has already marked the test as failed.
    return session.ok() ? session.data->user.id : "";
  }
  // A client account with an active training relationship to the trainer.
  std::string addClient() {
    // Signs the client up through a backend client of its own, so the trainer's session in the
    // window is left alone. It also uses a transport outside the script, so these requests are not
    // counted or failed by a test's script.
    backend::BackendClient other(
        backend::BackendSettings{lb::TestInstance::get().url, lb::TestInstance::get().anonKey},
        std::make_unique<backend::SoupTransport>(), nullptr, nullptr,
        backend::AuthOptions{false, false});
    const std::string clientId = signUpAndSignIn(other, "client");
    // Written straight into the server's table as already active, so no invitation has to be sent
    // and accepted first. trainerId_ must be set by then, which SetUp sees to.
    lb::adminSql(
        "INSERT INTO professional_clients (professional_id, client_id, status, accepted_at) "
        "VALUES ($1, $2, 'active', now())",
        {trainerId_, clientId});
    return clientId;
  }

  // Writes through the window's own SQL service, so it needs a live window_. Tests that reset the
  // window must reopen it before calling this, rows or count.
  void exec(const std::string& sql, native::sql::SqlValues values = {}) {
    run(window_->sql.execute("sqlite:vantelo.db", sql, std::move(values)));
  }
  native::sql::SqlRows rows(const std::string& sql, native::sql::SqlValues values = {}) {
    return run(window_->sql.select("sqlite:vantelo.db", sql, std::move(values)));
  }
  std::int64_t count(const std::string& sql, native::sql::SqlValues values = {}) {
    // Reads the first column of the first row, so it also serves for a single value such as
    // pending_sync. When no row matches, at(0) throws, and a missing row cannot pass for a zero.
    return db::fromSql<std::int64_t>(rows(sql, std::move(values)).at(0).at(0));
  }
  void addLocalRoutine(const std::string& id, const std::string& trainerId) {
    // pending_sync = 1 is what makes the next cycle push the row. The id is bound twice, the
    // second time into the name, so the routine is called "Routine <id>"; a later test relies on
    // that name to recognise the unedited value on the server.
    exec(
        "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) "
        "VALUES (?, ?, 'Routine ' || ?, 1700000000, 1700000000, 1)",
        {id, trainerId, id});
  }
  bool onServer(const std::string& table, const std::string& id) {
    // Looks with admin rights, so the answer does not depend on who is signed in. A table name
    // cannot be a bound parameter and is joined into the text, so pass only fixed names.
    return lb::adminSql("SELECT 1 FROM public." + table + " WHERE id = $1", {id}).rowCount() > 0;
  }

  // Declared so that teardown runs in a workable order: window_ is destroyed first of these
  // objects, while the transports it sends through, its directory and the scheduler still exist.
  // Moving window_ above scripted_ would leave it with a dangling transport as it stops.
  async::GLibScheduler scheduler_;
  async::ScopedScheduler use_{scheduler_};
  kovra::testing::TempDirectory directory_;
  backend::SoupTransport soup_;
  ScriptedTransport scripted_{soup_};
  std::unique_ptr<Window> window_;
  std::string trainerId_;
  std::string trainerEmail_;
};

// The refused row is added between two good ones, so the test would notice a batch that gives up
// as a whole, or one that stops at the first refusal.
TEST_F(SyncIntegrationTest, ABatchWithOneBadRowClearsTheGoodOnesAndCountsTheBadOne) {
  const std::string good1 = db::generateId(), good2 = db::generateId(), bad = db::generateId();
  addLocalRoutine(good1, trainerId_);
  addLocalRoutine(bad, lb::kTrainerId);  // another trainer's: row-level security refuses it
  addLocalRoutine(good2, trainerId_);
  cycle();
  EXPECT_TRUE(onServer("routines", good1));
  EXPECT_TRUE(onServer("routines", good2));
  EXPECT_FALSE(onServer("routines", bad));
  // Only the refused row is still pending. It is not dropped: it has one attempt recorded under
  // its id and shows up in the list of failures.
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE pending_sync = 1"), 1);
  EXPECT_EQ(count("SELECT attempts FROM sync_dead_letters WHERE row_id = ?", {bad}), 1);
  const auto failures = window_->service.failures().getSyncFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rowId, bad);
  // A refused row belongs to the failure list; it does not make the cycle itself count as failed.
  EXPECT_FALSE(window_->service.engine().getState().lastError);
}

// A profile edit reaches the server as an update of what the trainer can
// change; the account's e-mail and role stay as the server has them, and
// another user's profile is refused, not reported as sent.
TEST_F(SyncIntegrationTest, AProfileEditChangesOnlyTheTrainersOwnFieldsOnTheServer) {
  // The first row carries a wrong e-mail and role on purpose, next to a real change of name and
  // language. The second is the profile of another user. Both are marked pending, so one push has
  // to treat them differently.
  exec(
      "INSERT INTO profiles (id, email, full_name, role, language, created_at, pending_sync) "
      "VALUES (?, 'someone.else@example.com', 'Renamed Trainer', 'client', 'it', 1700000000, 1), "
      "(?, 'demo@example.com', 'Not Mine', 'trainer', 'es', 1700000000, 1)",
      {trainerId_, lb::kTrainerId});
  cycle();
  const auto mine = lb::adminSql(
      "SELECT full_name, language, email, role FROM public.profiles WHERE id = $1", {trainerId_});
  ASSERT_EQ(mine.rowCount(), 1);
  EXPECT_EQ(mine.value(0, 0), "Renamed Trainer");
  EXPECT_EQ(mine.value(0, 1), "it");
  EXPECT_EQ(mine.value(0, 2), trainerEmail_);
  EXPECT_EQ(mine.value(0, 3), "trainer");
  EXPECT_EQ(count("SELECT pending_sync FROM profiles WHERE id = ?", {trainerId_}), 0);
  EXPECT_NE(std::string(lb::adminSql("SELECT full_name FROM public.profiles WHERE id = $1",
                                     {lb::kTrainerId})
                            .value(0, 0)),
            "Not Mine");
  // The refused profile keeps its pending mark. Were it cleared, the edit would look sent although
  // the server never took it.
  EXPECT_EQ(count("SELECT pending_sync FROM profiles WHERE id = ?", {lb::kTrainerId}), 1);
}

TEST_F(SyncIntegrationTest, AFailedTombstoneDeleteStaysPendingAndThePullDoesNotResurrectIt) {
  const std::string routine = db::generateId();
  addLocalRoutine(routine, trainerId_);
  cycle();
  ASSERT_TRUE(onServer("routines", routine));
  // A local delete is first only a mark: the row stays with deleted_at set until the server has
  // confirmed the delete.
  exec("UPDATE routines SET deleted_at = 1700000100, pending_sync = 1 WHERE id = ?", {routine});

  lb::BackendClient control;
  // Arms exactly one failure: with a count of 1 the next DELETE on routines answers 500 and the
  // one after it goes through. That gives the test one failing cycle followed by one that
  // succeeds, without disarming anything.
  const auto fault = control.request(
      "POST", "/_kovra/faults/fail",
      nlohmann::json{
          {"path", "/rest/v1/routines"}, {"method", "DELETE"}, {"count", 1}, {"status", 500}}
          .dump(),
      {{"X-Kovra-Control", lb::TestInstance::get().controlSecret}});
  ASSERT_LT(fault.status, 300);
  cycle();
  EXPECT_TRUE(onServer("routines", routine));
  // The pull of this same cycle still finds the routine on the server. The row must keep both
  // deleted_at and its pending mark, or the routine would reappear for the trainer and the delete
  // would be forgotten.
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = ? AND deleted_at IS NOT NULL AND "
                  "pending_sync = 1",
                  {routine}),
            1);

  cycle();
  // The retried delete removes the row on both sides; the tombstone itself goes from the mirror
  // once the server has accepted it.
  EXPECT_FALSE(onServer("routines", routine));
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = ?", {routine}), 0);
}

TEST_F(SyncIntegrationTest, ARelationshipPulledUnderAnotherIdTakesTheServersId) {
  const std::string client = addClient();
  // Stores the same pair of trainer and client that addClient created on the server, but under a
  // made-up id. The pull therefore meets a relationship it already has under another key and must
  // end with one row, not two.
  exec(
      "INSERT INTO professional_clients (id, professional_id, client_id, invited_at) VALUES "
      "('local-id', ?, ?, 1)",
      {trainerId_, client});
  cycle();
  const auto local = rows("SELECT id FROM professional_clients");
  ASSERT_EQ(local.size(), 1u);
  const auto serverId = lb::adminSql(
      "SELECT id::text FROM public.professional_clients WHERE client_id = $1", {client});
  EXPECT_EQ(db::fromSql<std::string>(local[0].at(0)), std::string(serverId.value(0, 0)));
  // The client's profile came along.
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles WHERE id = ?", {client}), 1);
}

TEST_F(SyncIntegrationTest, ANewClientsSetLogsArriveInPagesAndAFailedPageKeepsNone) {
  const std::string client = addClient();
  // 2500 rows need three pages of at most 1000. They are one minute apart, so the oldest is about
  // 42 hours old and all of them lie well inside the 14-day window.
  lb::adminSql(
      "INSERT INTO public.exercise_set_logs (client_id, set_number, actual_reps, logged_at) "
      "SELECT $1::uuid, 1 + n % 5, 8, now() - (n || ' minutes')::interval "
      "FROM generate_series(1, 2500) AS n",
      {client});

  int pages = 0;
  std::vector<std::string> limits;
  scripted_.script([&](const backend::HttpRequest& request) -> ScriptedTransport::Outcome {
    // "%2A" is the encoded "*": only requests that fetch full rows count as pages, and any other
    // query on the same table passes uncounted.
    if (request.url.find("/rest/v1/exercise_set_logs?select=%2A") == std::string::npos) {
      return ScriptedTransport::Pass{};
    }
    limits.push_back(request.url.substr(request.url.find("limit=")));
    // The counter goes up before the comparison, so the failed request is counted as well: page 1
    // passes, page 2 gets the 500, and a total of 2 afterwards shows that no third page was asked
    // for.
    if (++pages == 2) {
      return backend::HttpResponse{500, {}, R"({"code":"XX000","message":"page lost"})"};
    }
    return ScriptedTransport::Pass{};
  });
  cycle();
  EXPECT_EQ(pages, 2);
  // The first page had delivered 1000 rows, yet none may stay. A client with only part of the
  // history would look complete, so a first fetch counts only as a whole, and without a watermark
  // the next cycle starts from the beginning.
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 0);
  EXPECT_FALSE(window_->service.pull().watermark(trainerId_).has_value());

  pages = 0;
  scripted_.script([&](const backend::HttpRequest& request) -> ScriptedTransport::Outcome {
    if (request.url.find("/rest/v1/exercise_set_logs?select=%2A") != std::string::npos)
      ++pages;
    return ScriptedTransport::Pass{};
  });
  cycle();
  EXPECT_EQ(pages, 3);  // 1000, 1000, 500
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 2500);
  EXPECT_TRUE(window_->service.pull().watermark(trainerId_).has_value());
  // The limits were gathered by the first script, so this is the size asked for by the very first
  // page request.
  EXPECT_EQ(limits.front(), "limit=1000");
}

TEST_F(SyncIntegrationTest, ASetLogDeletedOnTheServerGoesLocallyOnlyInsideTheWindow) {
  const std::string client = addClient();
  // One log lies inside the 14-day window and one outside. Both are then deleted on the server, so
  // the only difference left between them is their age.
  lb::adminSql(
      "INSERT INTO public.exercise_set_logs (client_id, set_number, actual_reps, logged_at) "
      "VALUES ($1, 1, 8, now() - interval '2 days'), ($1, 1, 8, now() - interval '20 days')",
      {client});
  cycle();
  ASSERT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 2);
  lb::adminSql("DELETE FROM public.exercise_set_logs WHERE client_id = $1", {client});
  cycle();
  const auto left = rows("SELECT logged_at FROM exercise_set_logs");
  ASSERT_EQ(left.size(), 1u);
  // The survivor must be the 20-day-old log. Comparing its time with the start of the window, in
  // whole seconds as the mirror stores it, proves that the right one of the two was removed.
  EXPECT_LT(db::fromSql<std::int64_t>(left[0].at(0)),
            db::toEpochSeconds(async::now()) - 14 * 24 * 3600);
}

// Opens the trainer's window again, as a reload or a new start does.
void reopen(std::unique_ptr<Window>& window, const std::filesystem::path& directory,
            ScriptedTransport& transport, const std::string& email) {
  // Callers have let the old window go before they come here, so two windows do not compete for
  // the trainer's session. The mirror in the directory is kept, but the session lived in memory,
  // hence the new sign-in below.
  window = std::make_unique<Window>(directory, transport);
  ASSERT_TRUE(async::blockOn(window->bootstrap.initializeDatabase()));
  ASSERT_TRUE(
      async::blockOn(window->client.auth().signInWithPassword(email, "long-enough-pw")).ok());
}

void delayAnswers(const std::string& path, int milliseconds) {
  // Tells the backend's control endpoint to hold back its answers on one path. The setting lives
  // in the server and outlasts the call, so tests pass 0 once they are done, or later requests
  // would be slowed as well.
  lb::BackendClient control;
  const auto armed = control.request("POST", "/_kovra/faults/delay",
                                     nlohmann::json{{"path", path}, {"ms", milliseconds}}.dump(),
                                     {{"X-Kovra-Control", lb::TestInstance::get().controlSecret}});
  ASSERT_LT(armed.status, 300);
}

TEST_F(SyncIntegrationTest, AWindowClosedOrReloadedMidCycleLeavesTheCycleNothingFreedToTouch) {
  struct Case {
    std::string name;
    std::string delayedPath;
    bool pendingEdit;
    bool reload;
  };
  const std::vector<Case> cases = {
      {"close during the pull", "/rest/v1/professional_clients", false, false},
      {"reload during the pull", "/rest/v1/professional_clients", false, true},
      {"close during the push", "/rest/v1/routines", true, false},
      {"reload during the push", "/rest/v1/routines", true, true},
  };
  addClient();  // so that the pull has work left after the delayed request
  for (const auto& c : cases) {
    std::string routine;
    if (c.pendingEdit) {
      routine = db::generateId();
      addLocalRoutine(routine, trainerId_);
    }
    // Set when the request leaves, not when it is answered. Together with the delay of one second
    // it lets the test close the window while the cycle is certainly waiting for the server.
    bool sent = false;
    scripted_.script([&](const backend::HttpRequest& request) -> ScriptedTransport::Outcome {
      if (request.url.find(c.delayedPath) != std::string::npos)
        sent = true;
      return ScriptedTransport::Pass{};
    });
    delayAnswers(c.delayedPath, 1000);
    // The promise is kept outside the window so that it can still be observed after the window has
    // gone. It has to settle even then, because a caller waiting for it would otherwise hang.
    const async::Promise<void> cycleOfTheGoneWindow = window_->service.sync();
    ASSERT_TRUE(async::testing::runUntil([&] { return sent; }, std::chrono::seconds(30))) << c.name;

    window_.reset();
    if (c.reload)
      reopen(window_, directory_.path(), scripted_, trainerEmail_);
    EXPECT_TRUE(async::testing::runUntil([&] { return cycleOfTheGoneWindow.settled(); },
                                         std::chrono::seconds(30)))
        << c.name;
    delayAnswers(c.delayedPath, 0);
    // The script refers to variables of this loop pass, so it has to be taken out before they go
    // out of scope.
    scripted_.passEverything();

    // The next window of the trainer syncs as usual, the cut-off edit included.
    if (!window_)
      reopen(window_, directory_.path(), scripted_, trainerEmail_);
    cycle();
    EXPECT_FALSE(window_->service.engine().getState().lastError) << c.name;
    if (c.pendingEdit) {
      EXPECT_TRUE(onServer("routines", routine)) << c.name;
      EXPECT_EQ(count("SELECT pending_sync FROM routines WHERE id = ?", {routine}), 0) << c.name;
    }
  }
}

TEST_F(SyncIntegrationTest, ATrainerWithNoClientsSendsNoPerClientRequest) {
  std::vector<std::string> urls;
  scripted_.script([&](const backend::HttpRequest& request) -> ScriptedTransport::Outcome {
    urls.push_back(request.url);
    return ScriptedTransport::Pass{};
  });
  cycle();
  EXPECT_FALSE(window_->service.engine().getState().lastError);
  for (const auto& url : urls) {
    // With no clients a per-client filter would hold an empty list. The pull is expected to leave
    // such requests out altogether, so neither the log tables nor an "in" filter may appear in any
    // address.
    EXPECT_EQ(url.find("exercise_logs"), std::string::npos) << url;
    EXPECT_EQ(url.find("exercise_set_logs"), std::string::npos) << url;
    EXPECT_EQ(url.find("=in."), std::string::npos) << url;
  }
  // Guards the loop above: had the cycle sent nothing at all, the loop would have checked nothing
  // and the test would pass for the wrong reason.
  EXPECT_FALSE(urls.empty());
}

TEST_F(SyncIntegrationTest,
       AKnownClientsSetLogsArriveIncrementallyFromAWatermarkThatWaitsOutFailures) {
  const std::string client = addClient();
  // Adds n logs dated 1 to n minutes ago. created_at is left to the server, and it is that column,
  // not logged_at, that the watermark follows.
  const auto addServerLogs = [&](int n) {
    lb::adminSql(
        "INSERT INTO public.exercise_set_logs (client_id, set_number, actual_reps, logged_at) "
        "SELECT $1::uuid, 1, 8, now() - (n || ' minutes')::interval FROM generate_series(1, " +
            std::to_string(n) + ") AS n",
        {client});
  };
  const auto newestOnServer = [&] {
    // Formats the newest created_at in UTC with microseconds, so it can be parsed and compared
    // with the watermark without a difference from rounding or time zone.
    const auto newest = lb::adminSql(
        "SELECT to_char(max(created_at) AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"') "
        "FROM public.exercise_set_logs WHERE client_id = $1",
        {client});
    return timefmt::parseIso8601(std::string(newest.value(0, 0)));
  };
  std::vector<std::string> setLogUrls;
  bool failSetLogs = false;
  scripted_.script([&](const backend::HttpRequest& request) -> ScriptedTransport::Outcome {
    if (request.url.find("/rest/v1/exercise_set_logs?select=%2A") == std::string::npos)
      return ScriptedTransport::Pass{};
    setLogUrls.push_back(request.url);
    if (failSetLogs)
      return backend::HttpResponse{500, {}, R"({"code":"XX000","message":"page lost"})"};
    return ScriptedTransport::Pass{};
  });

  addServerLogs(3);
  cycle();  // a new client: everything, no look-back filter
  ASSERT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 3);
  ASSERT_EQ(setLogUrls.size(), 1u);
  // A client seen for the first time must be fetched without a created_at filter, or logs older
  // than the watermark would be left out for good.
  EXPECT_EQ(setLogUrls[0].find("created_at=gt."), std::string::npos);
  const auto first = window_->service.pull().watermark(trainerId_);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first, newestOnServer());

  // Known now: only what was created after the watermark, with five minutes' overlap.
  addServerLogs(2);
  setLogUrls.clear();
  failSetLogs = true;
  cycle();
  ASSERT_EQ(setLogUrls.size(), 1u);
  // With a watermark of 10:00:00 the request must ask for rows created after 09:55:00. The filter
  // is encoded before the comparison because the time contains colons, which appear encoded in the
  // address.
  const std::string lookBack = "gt." + timefmt::formatIso8601(*first - std::chrono::minutes(5));
  EXPECT_NE(setLogUrls[0].find("created_at=" + backend::percentEncode(lookBack)), std::string::npos)
      << setLogUrls[0];
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 3);
  // Moving the watermark after a failed fetch would put the two missing logs behind it, and a
  // later incremental pull could pass over them.
  EXPECT_EQ(window_->service.pull().watermark(trainerId_), first);  // stays put

  failSetLogs = false;
  cycle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 5);
  EXPECT_EQ(window_->service.pull().watermark(trainerId_), newestOnServer());

  // After a restart the watermark comes back from the database.
  window_.reset();
  reopen(window_, directory_.path(), scripted_, trainerEmail_);
  // A new service knows no watermark until its first cycle has run. The created_at filter checked
  // below shows that the stored one was then found, and that the client was not fetched from
  // scratch as a new one.
  EXPECT_FALSE(window_->service.pull().watermark(trainerId_).has_value());
  addServerLogs(1);
  setLogUrls.clear();
  cycle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 6);
  ASSERT_EQ(setLogUrls.size(), 1u);
  EXPECT_NE(setLogUrls[0].find("created_at=gt."), std::string::npos);
  EXPECT_EQ(window_->service.pull().watermark(trainerId_), newestOnServer());
}

TEST_F(SyncIntegrationTest, APullCutShortThenARestartStillFetchesTheOlderRowsItMissed) {
  const std::string client = addClient();
  lb::adminSql(
      "INSERT INTO public.exercise_set_logs (client_id, set_number, actual_reps) "
      "SELECT $1::uuid, 1, 8 FROM generate_series(1, 3)",
      {client});
  cycle();
  ASSERT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 3);
  const auto stored = window_->service.pull().watermark(trainerId_);
  ASSERT_TRUE(stored.has_value());

  // A full first page of rows created an hour ahead, and one created ten
  // minutes ahead whose id sorts last, so that it sits on the second page.
  lb::adminSql(
      "INSERT INTO public.exercise_set_logs (id, client_id, set_number, actual_reps, created_at) "
      "SELECT overlay(gen_random_uuid()::text placing '0' from 1 for 1)::uuid, $1::uuid, 1, 8, "
      "now() + interval '1 hour' FROM generate_series(1, 1000)",
      {client});
  // Sorts after the thousand ids above, which were all made to start with 0. With 1000 rows to a
  // page, this row is alone on the second page, the one that fails.
  const std::string older = "ffffffff-ffff-4fff-bfff-ffffffffffff";
  lb::adminSql(
      "INSERT INTO public.exercise_set_logs (id, client_id, set_number, actual_reps, created_at) "
      "VALUES ($1::uuid, $2::uuid, 1, 8, now() + interval '10 minutes')",
      {older, client});

  int pages = 0;
  scripted_.script([&](const backend::HttpRequest& request) -> ScriptedTransport::Outcome {
    if (request.url.find("/rest/v1/exercise_set_logs?select=%2A") != std::string::npos &&
        ++pages == 2) {
      return backend::HttpResponse{500, {}, R"({"code":"XX000","message":"page lost"})"};
    }
    return ScriptedTransport::Pass{};
  });
  cycle();
  ASSERT_EQ(pages, 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs WHERE id = ?", {older}), 0);
  // A known client keeps the rows of a page that arrived, unlike a new client, whose partial
  // history is taken out again.
  EXPECT_GT(count("SELECT COUNT(*) FROM exercise_set_logs"), 3);  // the newer page was kept
  // The kept rows were created an hour ahead. Had the watermark followed them, the next pull would
  // start five minutes before that, at 55 minutes ahead, and the row created at ten minutes ahead
  // would never be asked for again.
  EXPECT_EQ(window_->service.pull().watermark(trainerId_), stored);

  window_.reset();
  reopen(window_, directory_.path(), scripted_, trainerEmail_);
  scripted_.script([](const backend::HttpRequest&) -> ScriptedTransport::Outcome {
    return ScriptedTransport::Pass{};
  });
  cycle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs WHERE id = ?", {older}), 1);
  // The 3 logs from the start, the full page of 1000 and the one that was missed. Rows fetched a
  // second time replace themselves and are not doubled.
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 1004);
  EXPECT_GT(window_->service.pull().watermark(trainerId_), stored);
}

TEST_F(SyncIntegrationTest, ARowTheMirrorRefusesKeepsTheRowsBeforeItAndTheWatermarkWaits) {
  const std::string client = addClient();
  lb::adminSql(
      "INSERT INTO public.exercise_set_logs (client_id, set_number, actual_reps) "
      "SELECT $1::uuid, 1, 8 FROM generate_series(1, 3)",
      {client});
  cycle();  // the client is known from now on
  ASSERT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 3);
  const auto stored = window_->service.pull().watermark(trainerId_);
  ASSERT_TRUE(stored.has_value());

  // Three newer rows whose ids sort after every other, the middle one refused here.
  const std::string unique = db::generateId().substr(24, 11);
  const std::string before = "fffffffe-ffff-4fff-bfff-" + unique + "1";
  const std::string refused = "fffffffe-ffff-4fff-bfff-" + unique + "2";
  const std::string after = "fffffffe-ffff-4fff-bfff-" + unique + "3";
  lb::adminSql(
      "INSERT INTO public.exercise_set_logs (id, client_id, set_number, actual_reps, created_at) "
      "VALUES ($1::uuid, $4::uuid, 1, 8, now() + interval '1 minute'), "
      "($2::uuid, $4::uuid, 2, 8, now() + interval '2 minutes'), "
      "($3::uuid, $4::uuid, 3, 8, now() + interval '3 minutes')",
      {before, refused, after, client});
  // The trigger makes the mirror refuse exactly one id, while the server's answer stays perfectly
  // good. This way the failure comes from the local write and not from the network.
  exec("CREATE TRIGGER refuse_one BEFORE INSERT ON exercise_set_logs WHEN NEW.id = '" + refused +
       "' BEGIN SELECT RAISE(ABORT, 'refused here'); END");
  std::vector<std::string> lines;
  {
    // The sink lives only inside these braces, so the lines collected belong to this one cycle.
    log::ScopedSink sink([&](log::Level, std::string_view line) { lines.emplace_back(line); });
    cycle();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs WHERE id = ?", {before}), 1);
  // Writing stops at the refused row, so the one after it is absent as well although nothing is
  // wrong with it. Together with the 3 old rows and the one before, that makes 4.
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs WHERE id IN (?, ?)", {refused, after}),
            0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 4);
  // Exactly one line: the refusal is reported once, with the database's own message, and not again
  // for the rows behind it.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.starts_with("[sync] upsert exercise_set_log failed:") &&
                                   line.find("refused here") != std::string::npos;
                          }),
            1);
  // Rows after the refused one are still missing, so the watermark stays put.
  EXPECT_EQ(window_->service.pull().watermark(trainerId_), stored);

  exec("DROP TRIGGER refuse_one");
  // Because the watermark had waited, this incremental pull brings the two missing rows, 3 + 3 = 6
  // in all, and only then moves on to the newest of them.
  cycle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 6);
  const auto newest = lb::adminSql(
      "SELECT to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"') FROM "
      "public.exercise_set_logs WHERE id = $1",
      {after});
  EXPECT_EQ(window_->service.pull().watermark(trainerId_),
            timefmt::parseIso8601(std::string(newest.value(0, 0))));
}

TEST_F(SyncIntegrationTest, ANewClientsRowsAreAllTakenOutWhenOneOfThemIsRefused) {
  const std::string client = addClient();
  // The refused row's id sorts last: it arrives on the second page, after the
  // first page has been written.
  const std::string refused = "fffffffe-ffff-4fff-bfff-" + db::generateId().substr(24);
  // 1500 logs and the refused one make 1501: a full page of 1000, which is written, and a second
  // of 501 whose last row fails.
  lb::adminSql(
      "INSERT INTO public.exercise_set_logs (client_id, set_number, actual_reps) "
      "SELECT $1::uuid, 1, 8 FROM generate_series(1, 1500)",
      {client});
  lb::adminSql(
      "INSERT INTO public.exercise_set_logs (id, client_id, set_number, actual_reps) VALUES "
      "($1::uuid, $2::uuid, 1, 8)",
      {refused, client});
  exec("CREATE TRIGGER refuse_one BEFORE INSERT ON exercise_set_logs WHEN NEW.id = '" + refused +
       "' BEGIN SELECT RAISE(ABORT, 'refused here'); END");
  cycle();
  // The rows of the first page go too, although they had been stored without trouble. For a new
  // client the rule is all or nothing, so the next cycle fetches the whole history afresh.
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 0);
  EXPECT_FALSE(window_->service.pull().watermark(trainerId_).has_value());

  exec("DROP TRIGGER refuse_one");
  cycle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 1501);
  EXPECT_TRUE(window_->service.pull().watermark(trainerId_).has_value());
}

TEST_F(SyncIntegrationTest, AMalformedOrForeignRowInAPageIsSkippedWithItsLogLine) {
  const std::string client = addClient();
  // An id with a quote and SQL text in it. It must be stored as plain text, and the table must
  // still be there for the counts below.
  const std::string hostile = "x'); DROP TABLE exercise_set_logs; --";
  const auto row = [&](const std::string& id, const std::string& clientId) {
    return nlohmann::json{{"id", id},
                          {"client_id", clientId},
                          {"set_number", 1},
                          {"actual_reps", 8},
                          {"logged_at", "2024-03-01T10:00:00Z"},
                          {"created_at", "2024-03-01T10:00:01Z"}};
  };
  nlohmann::json malformed = row("no-reps", client);
  malformed.erase("actual_reps");
  // Four rows, of which two can be stored. The good ones stand first and last, so the test also
  // shows that a skipped row does not stop the ones after it.
  const nlohmann::json page = nlohmann::json::array(
      {row("first", client), malformed, row("foreign", db::generateId()), row(hostile, client)});
  scripted_.script([&](const backend::HttpRequest& request) -> ScriptedTransport::Outcome {
    if (request.url.find("/rest/v1/exercise_set_logs?select=%2A") == std::string::npos)
      return ScriptedTransport::Pass{};
    return backend::HttpResponse{200, {{"Content-Type", "application/json"}}, page.dump()};
  });
  std::vector<std::string> lines;
  {
    log::ScopedSink sink([&](log::Level, std::string_view line) { lines.emplace_back(line); });
    cycle();
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs WHERE id = ? AND client_id = ?",
                  {hostile, client}),
            1);
  const auto logged = [&](const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.starts_with(prefix); });
  };
  // The colon matters: it matches only the message for a row that could not be read, and not the
  // one about another client, which continues differently after "row".
  EXPECT_EQ(logged("[sync] skipped an exercise_set_log row: "), 1);
  EXPECT_EQ(logged("[sync] skipped an exercise_set_log row of another client"), 1);
  // Skipped rows are not failures: the pull counts as complete.
  EXPECT_EQ(window_->service.pull().watermark(trainerId_),
            timefmt::parseIso8601("2024-03-01T10:00:01Z"));
}

// Takes the id by value because the coroutine runs detached and can outlive the caller's string.
// The SQL service is only referred to and has to live until the update is done.
async::Task<void> renameRoutineLocally(native::sql::SqlService& sql, std::string routine) {
  native::sql::SqlValues values;
  values.emplace_back(std::move(routine));
  co_await sql.execute(
      "sqlite:vantelo.db",
      "UPDATE routines SET name = 'Edited meanwhile', pending_sync = 1 WHERE id = ?",
      std::move(values));
}

TEST_F(SyncIntegrationTest, AnEditSavedBetweenThePushAndThePullIsNotOverwrittenByThePull) {
  const std::string routine = db::generateId();
  addLocalRoutine(routine, trainerId_);
  cycle();
  ASSERT_TRUE(onServer("routines", routine));

  // The pull's first answer is slow; the trainer saves a rename meanwhile.
  bool edited = false;
  scripted_.script([&](const backend::HttpRequest& request) -> ScriptedTransport::Outcome {
    // The first GET on profiles marks the start of the pull, with the push already over. The
    // method is checked because a push may address the same table, and the flag keeps the edit
    // from being made twice.
    if (!edited && request.method == "GET" &&
        request.url.find("/rest/v1/profiles") != std::string::npos) {
      edited = true;
      // A script has to return its outcome at once and cannot wait for the database, so the update
      // is started on its own and completes while the delayed answer is on its way.
      async::spawnDetached(renameRoutineLocally(window_->sql, routine));
    }
    return ScriptedTransport::Pass{};
  });
  delayAnswers("/rest/v1/profiles", 500);
  cycle();
  delayAnswers("/rest/v1/profiles", 0);
  ASSERT_TRUE(edited);
  const auto local = rows("SELECT name, pending_sync FROM routines WHERE id = ?", {routine});
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(db::fromSql<std::string>(local[0].at(0)), "Edited meanwhile");
  // Still pending: the pull neither replaced the name with the server's older one nor cleared the
  // mark, so the next cycle can send the edit.
  EXPECT_EQ(db::fromSql<std::int64_t>(local[0].at(1)), 1);

  scripted_.passEverything();
  cycle();
  EXPECT_EQ(
      std::string(
          lb::adminSql("SELECT name FROM public.routines WHERE id = $1", {routine}).value(0, 0)),
      "Edited meanwhile");
  EXPECT_EQ(count("SELECT pending_sync FROM routines WHERE id = ?", {routine}), 0);
}

// The test's loop, with wall time standing still at a chosen instant.
class PinnedWallClock final : public async::Scheduler {
 public:
  // Borrows the loop, which must outlive this clock. All but the wall time is passed on to it,
  // including the monotonic clock, so timers and time limits go on working while the date stands
  // still.
  PinnedWallClock(async::Scheduler& loop, async::TimeMs pinned) : loop_(loop), pinned_(pinned) {}
  void post(Callback callback) override { loop_.post(std::move(callback)); }
  TimerId startTimer(async::Milliseconds delay, Callback callback) override {
    return loop_.startTimer(delay, std::move(callback));
  }
  void cancelTimer(TimerId id) override { loop_.cancelTimer(id); }
  async::Milliseconds monotonicNow() const override { return loop_.monotonicNow(); }
  async::TimeMs wallNow() const override { return pinned_; }
  bool runOnce(bool mayBlock) override { return loop_.runOnce(mayBlock); }

 private:
  async::Scheduler& loop_;
  async::TimeMs pinned_;
};

TEST_F(SyncIntegrationTest, ASetLogInTheSameSecondAsTheWindowStartIsKept) {
  using namespace std::chrono_literals;
  // The window starts 700 ms into a second; the log was written 300 ms into it.
  const async::TimeMs pinned = std::chrono::floor<std::chrono::seconds>(async::now()) - 1s + 700ms;
  const async::TimeMs windowStart = pinned - std::chrono::hours(14 * 24);
  // In the same example the window starts at second 04.700 and the log is written at 04.300,
  // fourteen days back. In whole seconds both are 04, so the log must not be treated as older than
  // the window or as gone from the server. The division turns milliseconds into the seconds
  // to_timestamp expects.
  const double loggedAt =
      static_cast<double>((windowStart - 400ms).time_since_epoch().count()) / 1000.0;
  const std::string client = addClient();
  lb::adminSql(
      "INSERT INTO public.exercise_set_logs (client_id, set_number, actual_reps, logged_at) "
      "VALUES ($1, 1, 8, to_timestamp($2::double precision)), ($1, 2, 8, now() - interval '2 "
      "days')",
      {client, std::to_string(loggedAt)});

  PinnedWallClock clock(scheduler_, pinned);
  // Replaces the fixture's scheduler until the end of the test. Declared after the clock, it is
  // undone before the clock is destroyed.
  async::ScopedScheduler useClock(clock);
  cycle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 2);
  cycle();  // incremental now: a row lost here would never be fetched again
  EXPECT_EQ(count("SELECT COUNT(*) FROM exercise_set_logs"), 2);
}

// The column whose value tells an edit of each table apart.
std::string editedColumn(const std::string& table) {
  if (table == "routine_days")
    return "day_name";
  if (table == "exercise_sets")
    return "reps";
  return "name";
}

// Every local edit is still pending, or the server holds exactly its value.
void expectNothingLost(
    SyncIntegrationTest& test, const std::vector<std::pair<std::string, std::string>>& edits,
    const std::function<native::sql::SqlRows(const std::string&, native::sql::SqlValues)>& rows,
    const std::function<bool(const std::string&, const std::string&)>& onServer,
    const std::string& when) {
  (void)test;
  // The queries come in as callbacks because the fixture's own helpers are protected and this is a
  // free function.
  for (const auto& [table, id] : edits) {
    const std::string column = editedColumn(table);
    const auto local =
        rows("SELECT pending_sync, " + column + " FROM " + table + " WHERE id = ?", {id});
    // The row must exist whatever happened: an edit whose row has vanished from the mirror is lost
    // too.
    ASSERT_EQ(local.size(), 1u) << table << " " << id << " " << when;
    // A pending edit is still to be sent, so the server may hold an older value or none. Only an
    // edit marked as sent has to match.
    if (db::fromSql<std::int64_t>(local[0].at(0)) == 1)
      continue;
    ASSERT_TRUE(onServer(table, id)) << table << " " << id << " " << when;
    const auto server =
        lb::adminSql("SELECT " + column + "::text FROM public." + table + " WHERE id = $1", {id});
    EXPECT_EQ(std::string(server.value(0, 0)), db::fromSql<std::string>(local[0].at(1)))
        << table << " " << id << " " << when;
  }
}

TEST_F(SyncIntegrationTest, NoEditIsLostWhateverStepACycleIsCutAt) {
  const std::string routine = db::generateId(), day = db::generateId(), exercise = db::generateId(),
                    set = db::generateId();
  // One routine with a day, an exercise and a set, each pointing to the one above. A cut between
  // two of these tables leaves a parent on the server without its children, which is the state the
  // checks look at.
  addLocalRoutine(routine, trainerId_);
  exec(
      "INSERT INTO routine_days (id, routine_id, day_name, \"order\", weekday, pending_sync) "
      "VALUES (?, ?, 'day-0', 0, 1, 1)",
      {day, routine});
  exec(
      "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", pending_sync) "
      "VALUES (?, ?, 'Squat', 3, '5', 0, 1)",
      {exercise, day});
  exec(
      "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, pending_sync) VALUES "
      "(?, ?, 1, '5', 1)",
      {set, exercise});
  const std::vector<std::pair<std::string, std::string>> edits = {{"routines", routine},
                                                                  {"routine_days", day},
                                                                  {"exercises", exercise},
                                                                  {"exercise_sets", set}};
  const auto localRows = [this](const std::string& sql, native::sql::SqlValues values) {
    return rows(sql, std::move(values));
  };
  const auto serverHas = [this](const std::string& table, const std::string& id) {
    return onServer(table, id);
  };

  // The connection drops after k requests of the cycle, for every k up to a clean cycle.
  for (int cut = 0; cut < 12; ++cut) {
    int sent = 0;
    scripted_.script([&sent, cut](const backend::HttpRequest&) -> ScriptedTransport::Outcome {
      // With cut = 2 the first two requests pass and everything from the third on is dropped. The
      // mirror is carried over from one pass to the next, so each cycle continues with what the
      // earlier cuts left behind.
      if (sent++ >= cut)
        return ScriptedTransport::NoAnswer{};
      return ScriptedTransport::Pass{};
    });
    cycle();
    expectNothingLost(*this, edits, localRows, serverHas, "after a drop at " + std::to_string(cut));
  }

  // A request that never comes back: the cycle runs out of time and is abandoned;
  // a new start of the application then pushes whatever was left.
  exec("UPDATE routines SET name = 'Renamed', pending_sync = 1 WHERE id = ?", {routine});
  scripted_.script([](const backend::HttpRequest& request) -> ScriptedTransport::Outcome {
    if (request.method == "POST" && request.url.find("/rest/v1/routines") != std::string::npos) {
      return ScriptedTransport::Hang{};
    }
    return ScriptedTransport::Pass{};
  });
  // A second window on the same mirror, with timings that make its cycle give up on the hung
  // request within the test's patience. The error expected below confirms that it did.
  auto impatient =
      std::make_unique<Window>(directory_.path(), scripted_, SyncTimings{300000, 5000, 1000, 1500});
  ASSERT_TRUE(run(impatient->bootstrap.initializeDatabase()));
  signUpAndSignIn(impatient->client, "impatient");  // any signed-in user lets the cycle run
  cycle(impatient->service);
  EXPECT_TRUE(impatient->service.engine().getState().lastError);
  expectNothingLost(*this, edits, localRows, serverHas, "after an abandoned cycle");

  scripted_.passEverything();
  cycle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE pending_sync = 1"), 0);
  for (const auto& [table, id] : edits)
    EXPECT_TRUE(onServer(table, id)) << table;
  EXPECT_EQ(
      std::string(
          lb::adminSql("SELECT name FROM public.routines WHERE id = $1", {routine}).value(0, 0)),
      "Renamed");
}

}  // namespace
}  // namespace kovra::sync_service

namespace kovra::sync_service {
namespace {

// An expired or revoked session is no refusal of the row: the push is made
// again after a refresh, and when the session stays refused nothing is listed
// and the edit waits.
TEST_F(SyncIntegrationTest, ASessionRefusedDuringAPushIsRefreshedAndNeverTakenForARefusal) {
  lb::BackendClient control;
  // Makes the next pushes of routines fail as if the session were no longer accepted; the count
  // decides whether a retry within the cycle can still succeed.
  const auto failRoutinePushes = [&](int count) {
    const nlohmann::json fault{{"path", "/rest/v1/routines"},
                               {"method", "POST"},
                               {"count", count},
                               {"status", 401},
                               {"code", "PGRST301"}};
    ASSERT_LT(control
                  .request("POST", "/_kovra/faults/fail", fault.dump(),
                           {{"X-Kovra-Control", lb::TestInstance::get().controlSecret}})
                  .status,
              300);
  };
  const std::string once = db::generateId();
  addLocalRoutine(once, trainerId_);
  // One failure only: the push is refused once, and the attempt after the refresh gets through
  // within the same cycle.
  failRoutinePushes(1);
  cycle();
  EXPECT_TRUE(onServer("routines", once));
  EXPECT_TRUE(window_->service.failures().getSyncFailures().empty());

  const std::string always = db::generateId();
  addLocalRoutine(always, trainerId_);
  // Far more failures than one cycle will use up, so the retry after the refresh is refused as
  // well. The rest has to be cleared afterwards, or the last cycle would fail too.
  failRoutinePushes(1000);
  cycle();
  control.request("DELETE", "/_kovra/faults", "",
                  {{"X-Kovra-Control", lb::TestInstance::get().controlSecret}});
  EXPECT_FALSE(onServer("routines", always));
  EXPECT_TRUE(window_->service.failures().getSyncFailures().empty());
  EXPECT_EQ(count("SELECT pending_sync FROM routines WHERE id = ?", {always}), 1);
  // Recording the row as refused would blame the edit for a problem of the session. It simply
  // stays pending, and the next cycle with a working session sends it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_dead_letters WHERE row_id = ?", {always}), 0);
  cycle();
  EXPECT_TRUE(onServer("routines", always));
}

// Whatever the push met, the edit stays as typed (a refusal listed) and a
// later cycle sends it: the same cycle's pull never writes over it.
TEST_F(SyncIntegrationTest, AnEditWhosePushMetAFaultOrARefusalKeepsItsValueUntilItIsSent) {
  // listed tells the two kinds of trouble apart: a fault or a dropped connection passes and is not
  // shown, while a refusal concerns the row itself and must appear among the failures.
  struct Case {
    std::string name;
    int status;  // of the injected answer; 0: the connection drops instead
    std::optional<std::string> code;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"a server fault", 503, std::nullopt, false},
      {"a dropped connection", 0, std::nullopt, false},
      {"a refusal", 403, "42501", true},
      {"a refused value", 400, "22001", true},
  };
  lb::BackendClient control;
  for (const auto& c : cases) {
    const std::string routine = db::generateId();
    addLocalRoutine(routine, trainerId_);
    cycle();
    ASSERT_TRUE(onServer("routines", routine)) << c.name;
    // The name the server received before the edit, as addLocalRoutine composed it. It is compared
    // further down to show that the failed push changed nothing there.
    const std::string serverName = "Routine " + routine;
    exec("UPDATE routines SET name = 'Edited here', pending_sync = 1 WHERE id = ?", {routine});

    // The batch and its per-row retry both fail.
    if (c.status == 0) {
      scripted_.script([](const backend::HttpRequest& request) -> ScriptedTransport::Outcome {
        if (request.method == "POST" && request.url.find("/rest/v1/routines") != std::string::npos)
          return ScriptedTransport::NoAnswer{};
        return ScriptedTransport::Pass{};
      });
    } else {
      nlohmann::json fault{
          {"path", "/rest/v1/routines"}, {"method", "POST"}, {"count", 2}, {"status", c.status}};
      if (c.code)
        fault["code"] = *c.code;
      ASSERT_LT(control
                    .request("POST", "/_kovra/faults/fail", fault.dump(),
                             {{"X-Kovra-Control", lb::TestInstance::get().controlSecret}})
                    .status,
                300)
          << c.name;
    }
    cycle();
    scripted_.passEverything();
    // By now the pull of the same cycle has seen the old name on the server. The local row must
    // still hold the typed value and its pending mark.
    const auto local = rows("SELECT name, pending_sync FROM routines WHERE id = ?", {routine});
    ASSERT_EQ(local.size(), 1u) << c.name;
    EXPECT_EQ(db::fromSql<std::string>(local[0].at(0)), "Edited here") << c.name;
    EXPECT_EQ(db::fromSql<std::int64_t>(local[0].at(1)), 1) << c.name;
    if (c.listed) {
      const auto failures = window_->service.failures().getSyncFailures();
      EXPECT_TRUE(std::any_of(failures.begin(), failures.end(), [&](const auto& failure) {
        return failure.rowId == routine;
      })) << c.name;
    }
    EXPECT_EQ(
        std::string(
            lb::adminSql("SELECT name FROM public.routines WHERE id = $1", {routine}).value(0, 0)),
        serverName)
        << c.name;

    // Both injected failures have been used up and the script is gone, so this cycle meets no
    // obstacle. Even an edit that was listed as refused is tried again and arrives.
    cycle();
    EXPECT_EQ(
        std::string(
            lb::adminSql("SELECT name FROM public.routines WHERE id = $1", {routine}).value(0, 0)),
        "Edited here")
        << c.name;
  }
}

}  // namespace
}  // namespace kovra::sync_service

namespace kovra::sync_service {
namespace {

TEST_F(SyncIntegrationTest, ThePullOfAnAbandonedCycleAnsweredLateBringsNoDeletedRoutineBack) {
  const std::string routine = db::generateId();
  addLocalRoutine(routine, trainerId_);
  cycle();
  ASSERT_TRUE(onServer("routines", routine));

  // A second window of the same trainer on the same mirror. Its timings let the cycle give up
  // before the delayed answer comes, while window_ keeps the usual ones.
  Window impatient(directory_.path(), scripted_, SyncTimings{300000, 5000, 1000, 1500});
  ASSERT_TRUE(
      run(impatient.client.auth().signInWithPassword(trainerEmail_, "long-enough-pw")).ok());
  // The routine trees come back only after the cycle has given up on them.
  delayAnswers("/rest/v1/routines", 2500);
  cycle(impatient.service);
  ASSERT_TRUE(impatient.service.engine().getState().lastError);
  delayAnswers("/rest/v1/routines", 0);

  // The routine is deleted while the earlier pull is still waiting for an answer that contains it.
  // From here on that answer is out of date.
  exec("UPDATE routines SET deleted_at = 1700000100, pending_sync = 1 WHERE id = ?", {routine});
  cycle(impatient.service);
  ASSERT_FALSE(onServer("routines", routine));
  ASSERT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = ?", {routine}), 0);

  async::testing::runFor(std::chrono::milliseconds(2000));  // the late answer arrives
  // Writing the late answer to the mirror would bring the routine back, although it has been
  // deleted on both sides. A pull whose cycle has ended must therefore leave the mirror alone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE id = ?", {routine}), 0);
}

}  // namespace
}  // namespace kovra::sync_service

namespace kovra::sync_service {
namespace {

TEST_F(SyncIntegrationTest, APullAbandonedByItsCycleEndsQuietlyAfterItsWindowHasGone) {
  auto impatient =
      std::make_unique<Window>(directory_.path(), scripted_, SyncTimings{300000, 5000, 1000, 1500});
  ASSERT_TRUE(
      run(impatient->client.auth().signInWithPassword(trainerEmail_, "long-enough-pw")).ok());
  delayAnswers("/rest/v1/routines", 2500);
  cycle(impatient->service);
  ASSERT_TRUE(impatient->service.engine().getState().lastError);
  // Destroys the window, and with it the service and its database, while the pull is still waiting
  // for the server. The abandoned pull may use none of them once its answer comes.
  impatient.reset();
  delayAnswers("/rest/v1/routines", 0);

  // The loop has to keep running here, since the late answer is only handled while it turns;
  // ending the test at once would leave that path untried.
  async::testing::runFor(std::chrono::milliseconds(2000));  // the late answer arrives
  cycle();
  EXPECT_FALSE(window_->service.engine().getState().lastError);
}

}  // namespace
}  // namespace kovra::sync_service
