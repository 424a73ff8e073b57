/*
 * Drives useAuthStore through sign-in, sign-up, sign-out, profile loading and profile updates,
 * with a real SQL service on a temporary directory and a scripted HTTP transport. The SQL wrapper,
 * the fake sync engine, some HTTP routes and the callbacks handed to the store append to one
 * shared call log, so a test can check the order of steps across all of them. A test typically
 * builds a store, signs in from a stored session, clears the log, acts, and then compares the log,
 * the requests sent and the rows left in the mirror. Time for delayed answers comes from a virtual
 * clock that tests advance by hand, while database work runs in real time and is waited for with
 * runUntil.
 */
#include "ui/session/use_auth_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/async/block_on.h"
#include "base/async/testing/run_until.h"
#include "base/async/virtual_clock.h"
#include "base/log/log.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/column_value.h"
#include "tests/support/temp_directory.h"
#include "ui/session/session_test_support.h"

namespace kovra::ui::session {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using async::testing::runUntil;
using nlohmann::json;

// Bounds a wait for the mirror's worker, which answers in real time.
constexpr std::chrono::seconds kLoopLimit{10};

using CallLog = std::vector<std::string>;

// The real SQL service, with the wipe's deletions written to the call log and,
// on demand, refused.
class LoggingSql final : public native::sql::SqlApi {
 public:
  LoggingSql(native::sql::SqlApi& inner, CallLog& calls) : inner_(inner), calls_(calls) {}

  async::Task<std::string> load(std::string db) override { return inner_.load(std::move(db)); }
  // A deletion is logged before it may be refused, so the log shows attempts, not successes. This
  // is a plain function, not a coroutine: the refusal is thrown at the call itself, before any
  // task exists to await.
  async::Task<native::sql::ExecuteResult> execute(std::string db, std::string query,
                                                  native::sql::SqlValues values) override {
    if (query.starts_with("DELETE FROM ")) {
      calls_.push_back(query);
      if (failDeletes)
        throw std::runtime_error("disk I/O error");
    }
    return inner_.execute(std::move(db), std::move(query), std::move(values));
  }
  async::Task<std::vector<native::sql::ExecuteResult>> executeAll(
      std::string db, std::vector<native::sql::SqlStatement> statements) override {
    // Batches pass straight through: a deletion sent this way is neither logged nor refused by
    // failDeletes.
    return inner_.executeAll(std::move(db), std::move(statements));
  }
  async::Task<native::sql::SqlRows> select(std::string db, std::string query,
                                           native::sql::SqlValues values) override {
    // The match on the prefix keeps other reads working, so a test can break the counting of
    // undelivered changes without breaking profile reads.
    if (failCounts && query.starts_with("SELECT COUNT(*)"))
      throw std::runtime_error("database is locked");
    return inner_.select(std::move(db), std::move(query), std::move(values));
  }
  async::Task<bool> close(std::optional<std::string> db) override {
    return inner_.close(std::move(db));
  }

  bool failDeletes = false;
  bool failCounts = false;

 private:
  native::sql::SqlApi& inner_;
  CallLog& calls_;
};

// Logs each call, after `window` (empty for the main window's).
class FakeSync final : public SyncControl {
 public:
  explicit FakeSync(CallLog& calls, std::string window = "") : calls_(calls), window_(window) {}
  void initialize() override { log("sync engine started"); }
  void stop() override { log("sync engine stopped"); }
  // Leaves the same entry as stop(), so the tests accept either way of stopping the engine. It
  // settles at once, as there is no running cycle to wait for.
  async::Task<void> stopAndSettle() override {
    log("sync engine stopped");
    co_return;
  }
  async::Task<void> sync() override {
    log("sync cycle");
    co_return;
  }
  void clearSyncFailures() override { log("sync failures cleared"); }

 private:
  void log(const std::string& call) { calls_.push_back(window_ + call); }

  CallLog& calls_;
  std::string window_;
};

// Fixture that owns every collaborator of the main window's store. The log, the database, the
// client and the fakes are declared before store_, which refers to them, so the store is destroyed
// first.
class AuthStoreTest : public ::testing::Test {
 protected:
  AuthStoreTest() {
    // Migrations are registered before any test loads the database; the fixture statements rely on
    // the tables they create.
    sql_.addMigrations("sqlite:vantelo.db", native::migrationList());
    http_.on("GET", "/auth/v1/user", FakeTransport::json(200, userJson("u-1").dump()));
    // A handler rather than a fixed answer, so that the request itself lands in the log. A test
    // that registers this route again replaces the handler, and its profile requests are then no
    // longer logged.
    http_.on("GET", "/rest/v1/profiles", [this](const backend::HttpRequest&) {
      calls_.push_back("profile requested");
      return backend::HttpResponse{200, {}, profileRow("u-1").dump()};
    });
    http_.on("POST", "/auth/v1/logout", [this](const backend::HttpRequest&) {
      calls_.push_back("backend sign-out");
      return backend::HttpResponse{204, {}, ""};
    });
    http_.on("POST", "/auth/v1/token?grant_type=password",
             FakeTransport::json(200, sessionAnswer(userJson("u-1"))));
  }

  // Builds the client and the store without initializing the store, so a test can still change
  // routes or fill the mirror first. Without a stored session the storage stays empty, which is
  // the signed-out start.
  void buildStore(std::optional<std::string> storedSession = std::nullopt) {
    auto storage = std::make_unique<backend::MemorySessionStorage>();
    // The session has to be saved now, because the storage is moved into the client on the next
    // step and is out of reach afterwards.
    if (storedSession)
      run(storage->save(*storedSession));
    client_ = mainClientOver(http_, std::move(storage));
    AuthStoreServices services{*client_,
                               [this] { return signInClientOver(http_); },
                               database_,
                               bootstrap_,
                               sync_,
                               platform_,
                               [this]() -> async::Task<void> {
                                 // Logged before the possible failure, so a refused inbox wipe
                                 // still counts as an attempt.
                                 calls_.push_back("inbox wiped");
                                 if (failInboxWipe_)
                                   throw std::runtime_error("inbox locked");
                                 co_return;
                               },
                               [this](const std::optional<backend::AuthUser>& user) {
                                 // "(none)" stands for a report without a user, which keeps a
                                 // reported sign-out distinct from no report at all.
                                 reportedUsers_.push_back(user ? user->id : "(none)");
                               }};
    store_ = std::make_unique<useAuthStore>(std::move(services));
    // The two resets are registered in the order in which the sign-out test expects to find them
    // in the log.
    store_->addStoreReset([this] { calls_.push_back("client store reset"); });
    store_->addStoreReset([this] { calls_.push_back("routine store reset"); });
  }

  // Returns once the profile is there, so calls_ can be cleared without a late profile request
  // slipping in. The assertion leaves just this helper when it fails; the calling test carries on.
  void signInFromStorage() {
    buildStore(storedSession(userJson("u-1")));
    run(store_->initialize());
    ASSERT_TRUE(runUntil([&] { return store_->profile().has_value(); }, kLoopLimit));
  }

  // Blocks until the task ends, then returns its result or rethrows its error, which is how the
  // refusal tests get their exceptions. Tests that must act while a task is pending use
  // async::share and runUntil instead.
  template <class T>
  T run(async::Task<T> task) {
    return async::blockOn(std::move(task));
  }
  // Goes to sql_ directly, not through loggingSql_, so fixture statements stay out of the call log
  // and are not hit by failDeletes. Loading first lets it work before the store has opened the
  // database.
  void exec(std::string sql, native::sql::SqlValues values = {}) {
    run(sql_.load("sqlite:vantelo.db"));
    run(sql_.execute("sqlite:vantelo.db", std::move(sql), std::move(values)));
  }
  // Also bypasses the logging wrapper, so a test can inspect the mirror while failCounts is set.
  native::sql::SqlRows rows(std::string sql, native::sql::SqlValues values = {}) {
    run(sql_.load("sqlite:vantelo.db"));
    return run(sql_.select("sqlite:vantelo.db", std::move(sql), std::move(values)));
  }
  // The row leaves out phone and notification_prefs, and its name differs from the server's
  // "Server Name", so a test can tell which of the two sources a profile came from.
  void addMirrorProfile(const std::string& id) {
    exec(
        "INSERT INTO profiles (id, email, full_name, role, language, created_at) "
        "VALUES (?, ?, 'Mirror Name', 'trainer', 'es', 1700000000)",
        {id, id + "@example.com"});
  }
  // A routine edit the final sync could not push, a pending profile edit and a
  // routine the engine gave up on: three undelivered changes.
  void leaveUndeliveredChanges() {
    // Three rows carry pending_sync = 1: the profile, r-1 and r-2. The dead letter points at r-2,
    // which is already among them, so the expected count is 3 and not 4.
    addMirrorProfile("u-1");
    exec("UPDATE profiles SET pending_sync = 1 WHERE id = 'u-1'");
    exec(
        "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) "
        "VALUES ('r-1', 'u-1', 'Push day', 1700000000, 1700000000, 1), "
        "('r-2', 'u-1', 'Pull day', 1700000000, 1700000000, 1)");
    // dead_at is in milliseconds, while the routines' created_at and updated_at above are in
    // seconds.
    exec(
        "INSERT INTO sync_dead_letters (table_name, row_id, attempts, last_error, dead_at) "
        "VALUES ('routines', 'r-2', 10, 'refused', 1700000000000)");
  }
  // After leaveUndeliveredChanges this is 1 profile + 2 routines + 1 dead letter = 4. Tables
  // outside these three are not counted.
  std::size_t mirrorRows() {
    std::size_t total = 0;
    for (const char* table : {"profiles", "routines", "sync_dead_letters"})
      total += rows(std::string("SELECT 1 FROM ") + table).size();
    return total;
  }
  // A sign-out whose question about undelivered changes is answered with
  // `answer`; each question's count goes to asked_.
  async::Promise<SignOutOutcome> startSignOut(SignOutChoice answer = SignOutChoice::SignOutAnyway) {
    // The question is logged and its count recorded before the answer is given, so a test can
    // place "asked" among the other steps and check the count separately.
    SignOutConfirmation confirm =
        [this, answer](UndeliveredChanges undelivered) -> async::Task<SignOutChoice> {
      calls_.push_back("asked");
      asked_.push_back(undelivered.count);
      co_return answer;
    };
    // Sharing the task gives a promise that can be polled with settled() while the test advances
    // the clock or waits for a request.
    return async::share(store_->signOut(std::move(confirm)));
  }
  // For sign-outs that need no clock movement. It uses EXPECT because a fatal ASSERT cannot be
  // used in a function that returns a value.
  SignOutOutcome signOut(SignOutChoice answer = SignOutChoice::SignOutAnyway) {
    const auto outcome = startSignOut(answer);
    EXPECT_TRUE(runUntil([&] { return outcome.settled(); }, kLoopLimit));
    return outcome.result();
  }
  // A client's window of the same process, signed in from the stored
  // session, its calls logged after "client window: ".
  struct ClientWindow {
    // The store is declared last and so destroyed first, before the client and the sync engine it
    // was built on.
    explicit ClientWindow(CallLog& calls) : sync(calls, "client window: ") {}
    FakeSync sync;
    std::unique_ptr<backend::BackendClient> client;
    std::unique_ptr<useAuthStore> store;
  };
  // Shares the database, bootstrap, platform and transport with the main window, as windows of one
  // process do, but has its own client, session storage and sync engine. Its session can therefore
  // end separately, and the test can see whether it did.
  std::unique_ptr<ClientWindow> openClientWindow() {
    auto window = std::make_unique<ClientWindow>(calls_);
    auto storage = std::make_unique<backend::MemorySessionStorage>();
    run(storage->save(storedSession(userJson("u-1"))));
    window->client = mainClientOver(http_, std::move(storage));
    window->store = std::make_unique<useAuthStore>(
        AuthStoreServices{*window->client, [this] { return signInClientOver(http_); }, database_,
                          bootstrap_, window->sync, platform_,
                          [this]() -> async::Task<void> {
                            calls_.push_back("client window: inbox wiped");
                            co_return;
                          }});
    window->store->addStoreReset([this] { calls_.push_back("client window: store reset"); });
    run(window->store->initialize());
    return window;
  }

  // Returns calls_.size() for a call that was not logged. In a log of two entries, a missing call
  // gives 2, which is greater than any real index; order checks therefore need a separate check
  // that the index is below size().
  std::size_t firstIndexOf(const std::string& call) const {
    return std::find(calls_.begin(), calls_.end(), call) - calls_.begin();
  }
  // Searches from the back and turns the reverse position into a forward index: in {a, b, a}, the
  // last a is found at rbegin, so 3 - 0 - 1 = 2. A missing call gives size(), as in firstIndexOf.
  std::size_t lastIndexOf(const std::string& call) const {
    const auto found = std::find(calls_.rbegin(), calls_.rend(), call);
    return found == calls_.rend() ? calls_.size() : calls_.rend() - found - 1;
  }

  // Declared first so that the directory outlives the SQL service, which keeps its files below it.
  kovra::testing::TempDirectory directory_;
  async::VirtualClock clock_;
  // Puts the virtual clock in charge of scheduled work before any store or client exists, so a
  // delayed answer arrives when a test advances clock_ and not through real waiting.
  async::ScopedScheduler use_{clock_};
  log::ScopedSink quiet_{[](log::Level, std::string_view) {}};
  CallLog calls_;
  native::sql::SqlService sql_{directory_.path() / "config"};
  LoggingSql loggingSql_{sql_, calls_};
  db::Database database_{loggingSql_};
  db::DatabaseBootstrap bootstrap_{database_};
  FakeSync sync_{calls_};
  FakeTransport http_{kOrigin};
  FakePlatform platform_;
  std::unique_ptr<backend::BackendClient> client_;
  std::unique_ptr<useAuthStore> store_;
  bool failInboxWipe_ = false;
  std::vector<std::string> reportedUsers_;
  // One entry per question asked; nullopt records a question whose count could not be determined.
  std::vector<std::optional<std::int64_t>> asked_;
};

TEST_F(AuthStoreTest,
       AStoredSessionEndsLoadingOnlyAfterTheDataLayerOpenedAndTheProfileLoadWasTried) {
  buildStore(storedSession(userJson("u-1")));
  std::optional<CallLog> callsWhenLoaded;
  // Takes a copy of the log at the first notification with loading over. The second condition
  // keeps later notifications from overwriting it, so the comparison below sees what had happened
  // by then and not what followed.
  auto watch = store_->subscribe([&] {
    if (!store_->isLoading() && !callsWhenLoaded)
      callsWhenLoaded = calls_;
  });
  EXPECT_TRUE(store_->isLoading());

  run(store_->initialize());
  ASSERT_TRUE(callsWhenLoaded);
  // The comparison covers the whole log, so it also shows that no sync cycle ran before loading
  // ended.
  EXPECT_EQ(*callsWhenLoaded, (CallLog{"sync engine started", "profile requested"}));
  EXPECT_TRUE(store_->isAuthenticated());
  EXPECT_EQ(store_->user()->id, "u-1");
  ASSERT_TRUE(store_->profile());
  EXPECT_EQ(store_->profile()->full_name, "Server Name");
  EXPECT_EQ(store_->profile()->notification_prefs,
            json({{"client_accepted", true}, {"weekly_report", false}}));
  EXPECT_EQ(reportedUsers_, std::vector<std::string>{"u-1"});
}

TEST_F(AuthStoreTest, WithoutAStoredSessionTheStoreEndsLoadingSignedOutAndOpensNothing) {
  buildStore();
  run(store_->initialize());
  EXPECT_FALSE(store_->isLoading());
  EXPECT_FALSE(store_->isAuthenticated());
  // An empty log means that no engine was started, no profile was requested and no inbox was
  // wiped.
  EXPECT_TRUE(calls_.empty());
}

TEST_F(AuthStoreTest,
       PasswordSignInOpensTheDataLayerThenSyncsOnceAndTheSessionChangeFillsTheProfile) {
  buildStore();
  run(store_->initialize());
  run(store_->signIn("coach@example.com", "secret pw"));
  const auto signIns = requestsTo(http_, "POST", "/auth/v1/token?grant_type=password");
  ASSERT_EQ(signIns.size(), 1u);
  EXPECT_EQ(bodyOf(signIns[0]), json({{"email", "coach@example.com"}, {"password", "secret pw"}}));
  EXPECT_LT(firstIndexOf("sync engine started"), firstIndexOf("sync cycle"));
  // A single cycle: sign-in itself syncs, and the session change it causes must not add another.
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "sync cycle"), 1);

  // The profile is filled by the session change, not by signIn, so it may still be missing when
  // signIn returns and has to be waited for.
  ASSERT_TRUE(runUntil([&] { return store_->profile().has_value(); }, kLoopLimit));
  EXPECT_TRUE(store_->isAuthenticated());
  EXPECT_EQ(store_->user()->id, "u-1");
}

TEST_F(AuthStoreTest, ARefusedPasswordSignInThrowsTheBackendErrorAndStartsNothing) {
  buildStore();
  run(store_->initialize());
  // Replaces the successful answer registered by the fixture's constructor for the same route.
  http_.on("POST", "/auth/v1/token?grant_type=password",
           FakeTransport::json(
               400, R"({"error_code":"invalid_credentials","msg":"Invalid login credentials"})"));
  try {
    run(store_->signIn("coach@example.com", "wrong"));
    FAIL() << "expected the refusal";
  } catch (const backend::BackendError& error) {
    EXPECT_EQ(error.error().name, "AuthApiError");
    EXPECT_EQ(error.error().message, "Invalid login credentials");
  }
  EXPECT_FALSE(store_->isAuthenticated());
  EXPECT_TRUE(calls_.empty());
}

TEST_F(AuthStoreTest, SignUpSendsTheNameAndRoleAsMetadataAndThrowsARefusal) {
  buildStore();
  http_.on("POST", "/auth/v1/signup", FakeTransport::json(200, "{}"));
  // The store was not initialized here; signing up does not depend on it.
  run(store_->signUp("new@example.com", "long-enough", "trainer", "Nora Vale"));
  const auto signUps = requestsTo(http_, "POST", "/auth/v1/signup");
  ASSERT_EQ(signUps.size(), 1u);
  EXPECT_EQ(bodyOf(signUps[0])["data"], json({{"full_name", "Nora Vale"}, {"role", "trainer"}}));

  http_.on("POST", "/auth/v1/signup",
           FakeTransport::json(
               422, R"({"error_code":"user_already_exists","msg":"User already registered"})"));
  EXPECT_THROW(run(store_->signUp("new@example.com", "long-enough", "trainer", "Nora Vale")),
               backend::BackendError);
}

TEST_F(AuthStoreTest, SignOutSyncsStopsSignsOutWipesClearsAndResetsInThatOrder) {
  signInFromStorage();
  addMirrorProfile("u-1");
  // Drops the entries of the sign-in, so the indexes below belong to the sign-out alone.
  calls_.clear();

  EXPECT_EQ(signOut(), SignOutOutcome::SignedOut);
  // Everything reached the server: nobody is asked.
  EXPECT_TRUE(asked_.empty());
  const CallLog expectedOrder = {"sync cycle",
                                 "sync engine stopped",
                                 "backend sign-out",
                                 "DELETE FROM exercise_set_logs",
                                 "DELETE FROM exercise_logs",
                                 "DELETE FROM exercise_sets",
                                 "DELETE FROM exercises",
                                 "DELETE FROM routine_days",
                                 "DELETE FROM routines",
                                 "DELETE FROM professional_clients",
                                 "DELETE FROM profiles",
                                 "DELETE FROM sync_dead_letters",
                                 "sync failures cleared",
                                 "client store reset",
                                 "routine store reset"};
  // Each expected call must come no earlier than the one before it, and other calls may lie
  // between them. The ASSERT has to come first: a missing call yields size(), which would satisfy
  // the order check.
  std::size_t previous = 0;
  for (const auto& call : expectedOrder) {
    const std::size_t at = firstIndexOf(call);
    ASSERT_LT(at, calls_.size()) << call;
    EXPECT_GE(at, previous) << call;
    previous = at;
  }
  // The last entry is compared because the inbox may be wiped more than once: a session that ends
  // triggers a wipe of its own, which can come earlier. Here previous is the index of the last
  // store reset.
  EXPECT_GT(lastIndexOf("inbox wiped"), previous);
  EXPECT_FALSE(store_->isAuthenticated());
  EXPECT_FALSE(store_->user());
  EXPECT_FALSE(store_->profile());
  EXPECT_EQ(reportedUsers_.back(), "(none)");
  EXPECT_TRUE(rows("SELECT id FROM profiles").empty());
  EXPECT_EQ(requestsTo(http_, "POST", "/auth/v1/logout")[0].url,
            std::string(kOrigin) + "/auth/v1/logout?scope=global");
}

TEST_F(AuthStoreTest, UndeliveredChangesAreCountedOnceTheEngineStoppedAndStayingSignedInGoesOn) {
  signInFromStorage();
  leaveUndeliveredChanges();
  calls_.clear();

  EXPECT_EQ(signOut(SignOutChoice::StaySignedIn), SignOutOutcome::StayedSignedIn);
  EXPECT_EQ(asked_, (std::vector<std::optional<std::int64_t>>{3}));
  // The full list shows that the count is taken with the engine already stopped, and that
  // declining starts it again without a deletion, a store reset or an inbox wipe.
  EXPECT_EQ(calls_, (CallLog{"sync cycle", "sync engine stopped", "asked", "sync engine started"}));
  EXPECT_TRUE(requestsTo(http_, "POST", "/auth/v1/logout").empty());
  EXPECT_TRUE(store_->isAuthenticated());
  EXPECT_TRUE(store_->profile());
  EXPECT_EQ(mirrorRows(), 4u);
  EXPECT_TRUE(client_->auth().currentSession());
}

TEST_F(AuthStoreTest, SigningOutAnywayGoesOnInOrderAndWipesTheUndeliveredChanges) {
  signInFromStorage();
  leaveUndeliveredChanges();
  calls_.clear();

  EXPECT_EQ(signOut(SignOutChoice::SignOutAnyway), SignOutOutcome::SignedOut);
  EXPECT_EQ(asked_, (std::vector<std::optional<std::int64_t>>{3}));
  std::size_t previous = 0;
  for (const auto& call :
       {"sync cycle", "sync engine stopped", "asked", "backend sign-out", "DELETE FROM routines",
        "DELETE FROM sync_dead_letters", "client store reset"}) {
    const std::size_t at = firstIndexOf(call);
    ASSERT_LT(at, calls_.size()) << call;
    EXPECT_GE(at, previous) << call;
    previous = at;
  }
  EXPECT_GT(lastIndexOf("inbox wiped"), previous);
  // The dead letter goes as well: left behind, it would refer to a routine that no longer exists.
  EXPECT_EQ(mirrorRows(), 0u);
  EXPECT_FALSE(store_->isAuthenticated());
}

// A client's window open beside the main one: the sign-out stops its engine
// before counting, and signs it out too before the mirror is wiped.
TEST_F(AuthStoreTest, ASignOutIsOneActForEveryWindowOfTheProcess) {
  signInFromStorage();
  leaveUndeliveredChanges();
  const auto other = openClientWindow();
  // The other window must be signed in before the sign-out starts, or the checks on it would prove
  // nothing.
  ASSERT_TRUE(runUntil([&] { return other->store->isAuthenticated(); }, kLoopLimit));

  // Staying signed in starts both engines again.
  calls_.clear();
  EXPECT_EQ(signOut(SignOutChoice::StaySignedIn), SignOutOutcome::StayedSignedIn);
  EXPECT_LT(firstIndexOf("client window: sync engine stopped"), firstIndexOf("asked"));
  EXPECT_GT(firstIndexOf("client window: sync engine started"), firstIndexOf("asked"));
  // Needed beside the check above, which a missing restart would also pass, since its index would
  // be size().
  EXPECT_LT(firstIndexOf("client window: sync engine started"), calls_.size());
  EXPECT_TRUE(other->store->isAuthenticated());

  calls_.clear();
  EXPECT_EQ(signOut(SignOutChoice::SignOutAnyway), SignOutOutcome::SignedOut);
  std::size_t previous = 0;
  // "client window: store reset" has to precede the deletion, so the other window has let go of
  // its data before the shared mirror is emptied.
  for (const auto& call :
       {"sync engine stopped", "client window: sync engine stopped", "asked", "backend sign-out",
        "client window: store reset", "DELETE FROM routines"}) {
    const std::size_t at = firstIndexOf(call);
    ASSERT_LT(at, calls_.size()) << call;
    EXPECT_GE(at, previous) << call;
    previous = at;
  }
  EXPECT_FALSE(other->store->isAuthenticated());
  EXPECT_FALSE(other->client->auth().currentSession());
  // An index equal to size() means the call was not logged.
  EXPECT_EQ(firstIndexOf("client window: sync engine started"), calls_.size())
      << "the other window's engine started again";
  EXPECT_EQ(mirrorRows(), 0u);
}

// The window that asked closes before the trainer answers: the other
// windows' engines run again.
TEST_F(AuthStoreTest, ASignOutWhoseWindowClosesMeanwhileLeavesTheOtherWindowsSyncing) {
  signInFromStorage();
  leaveUndeliveredChanges();
  const auto other = openClientWindow();
  ASSERT_TRUE(runUntil([&] { return other->store->isAuthenticated(); }, kLoopLimit));
  calls_.clear();

  SignOutConfirmation closeTheWindow = [this](UndeliveredChanges) -> async::Task<SignOutChoice> {
    // Destroys the store while its own signOut is waiting for this answer. The sign-out must
    // notice on resuming and end as StayedSignedIn, although the answer given is SignOutAnyway.
    store_.reset();
    co_return SignOutChoice::SignOutAnyway;
  };
  // The shared promise is held by the test, so the outcome can still be read after the store is
  // gone.
  const auto outcome = async::share(store_->signOut(std::move(closeTheWindow)));
  ASSERT_TRUE(runUntil([&] { return outcome.settled(); }, kLoopLimit));
  EXPECT_EQ(outcome.result(), SignOutOutcome::StayedSignedIn);
  EXPECT_LT(firstIndexOf("client window: sync engine stopped"),
            firstIndexOf("client window: sync engine started"));
  EXPECT_LT(firstIndexOf("client window: sync engine started"), calls_.size());
  EXPECT_TRUE(other->store->isAuthenticated());
}

TEST_F(AuthStoreTest, ChangesThatCannotBeCountedAreAskedAboutAsUnknown) {
  signInFromStorage();
  // Set after the sign-in, so opening the data layer is not affected.
  loggingSql_.failCounts = true;
  calls_.clear();

  EXPECT_EQ(signOut(SignOutChoice::StaySignedIn), SignOutOutcome::StayedSignedIn);
  // The question carries nullopt rather than 0: a failed count must not look like nothing left to
  // lose, which would skip the question altogether.
  EXPECT_EQ(asked_, (std::vector<std::optional<std::int64_t>>{std::nullopt}));
  EXPECT_TRUE(store_->isAuthenticated());
}

TEST_F(AuthStoreTest, ABackendThatCannotBeToldStillEndsWithAWipedMirrorAndNoSessionHere) {
  // One way for the backend sign-out to fail. The function replaces the logout route once the
  // round has signed in.
  struct Case {
    std::string name;
    std::function<void(FakeTransport&)> backend;
  };
  const std::vector<Case> cases = {
      {"offline", [](FakeTransport& http) { http.failWithoutAnswer("POST", "/auth/v1/logout"); }},
      {"5xx",
       [](FakeTransport& http) {
         http.on("POST", "/auth/v1/logout",
                 FakeTransport::json(503, R"({"message":"upstream unavailable"})"));
       }},
      {"time-out",
       [](FakeTransport& http) {
         // The answer is held back for ten minutes of virtual time, while the test moves the clock
         // by kBackendSignOutWait, so the sign-out has to end by its own time limit.
         http.on("POST", "/auth/v1/logout", FakeTransport::json(204, ""), 10min);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signInFromStorage();
    leaveUndeliveredChanges();
    c.backend(http_);
    // The transport keeps its requests across rounds, so a new logout request shows up as growth
    // over this count, not as a count above zero.
    const auto logoutsBefore = requestsTo(http_, "POST", "/auth/v1/logout").size();
    calls_.clear();
    asked_.clear();

    const auto outcome = startSignOut(SignOutChoice::SignOutAnyway);
    // Waits until the sign-out is over or its request is out. Advancing the clock before the
    // request was sent would use up the time before the store had begun to wait for an answer.
    ASSERT_TRUE(runUntil(
        [&] {
          return outcome.settled() ||
                 requestsTo(http_, "POST", "/auth/v1/logout").size() > logoutsBefore;
        },
        kLoopLimit));
    if (!outcome.settled())
      clock_.advance(kBackendSignOutWait);
    ASSERT_TRUE(runUntil([&] { return outcome.settled(); }, kLoopLimit));
    EXPECT_EQ(outcome.result(), SignOutOutcome::SignedOut);
    EXPECT_EQ(asked_, (std::vector<std::optional<std::int64_t>>{3}));
    EXPECT_EQ(mirrorRows(), 0u);
    EXPECT_FALSE(store_->isAuthenticated());
    EXPECT_FALSE(store_->profile());
    EXPECT_GE(std::count(calls_.begin(), calls_.end(), "inbox wiped"), 1);
    // No restart or refresh brings the session back.
    EXPECT_FALSE(client_->auth().currentSession());
    EXPECT_FALSE(run(client_->auth().getSession()));
  }
}

TEST_F(AuthStoreTest, SignOutEndsSignedOutAndWipesTheInboxEvenWhenTheBackendAndTheWipesFail) {
  signInFromStorage();
  addMirrorProfile("u-1");
  http_.failWithoutAnswer("POST", "/auth/v1/logout");
  // Set after the sign-in, so that the failures hit the sign-out's wipes alone.
  loggingSql_.failDeletes = true;
  failInboxWipe_ = true;
  calls_.clear();

  EXPECT_EQ(signOut(), SignOutOutcome::SignedOut);
  EXPECT_FALSE(store_->isAuthenticated());
  EXPECT_FALSE(store_->user());
  EXPECT_FALSE(store_->profile());
  EXPECT_GE(std::count(calls_.begin(), calls_.end(), "inbox wiped"), 1);
  // The store resets still run after both the mirror wipe and the inbox wipe have failed.
  EXPECT_NE(firstIndexOf("client store reset"), calls_.size());
  // The server could not be told, so the session ends here: no restart or
  // refresh brings it back.
  EXPECT_FALSE(client_->auth().currentSession());
  EXPECT_FALSE(run(client_->auth().getSession()));
}

TEST_F(AuthStoreTest, TheProfileComesFromTheMirrorAtOnceAndAFailedServerReadKeepsIt) {
  buildStore(storedSession(userJson("u-1")));
  // Inserted before initialize, so the mirror already has a row when the profile is first loaded
  // and the server read fails.
  addMirrorProfile("u-1");
  http_.on("GET", "/rest/v1/profiles", FakeTransport::json(500, R"({"message":"down"})"));
  run(store_->initialize());
  ASSERT_TRUE(store_->profile());
  EXPECT_EQ(store_->profile()->full_name, "Mirror Name");
  EXPECT_EQ(store_->profile()->language, "es");
  // The mirror holds Unix seconds and the profile holds ISO text with milliseconds: 1700000000
  // becomes 2023-11-14T22:13:20.000Z.
  EXPECT_EQ(store_->profile()->created_at, "2023-11-14T22:13:20.000Z");
  EXPECT_FALSE(store_->profile()->phone);
  EXPECT_FALSE(store_->profile()->notification_prefs);

  http_.on("GET", "/rest/v1/profiles", FakeTransport::json(200, profileRow("u-1").dump()));
  run(store_->loadProfile("u-1"));
  EXPECT_EQ(store_->profile()->full_name, "Server Name");
  EXPECT_EQ(store_->profile()->phone, "+34 600");
}

TEST_F(AuthStoreTest, AProfileAnswerForAUserWhoIsNoLongerSignedInIsDropped) {
  signInFromStorage();
  http_.on("GET", "/rest/v1/profiles", FakeTransport::json(200, profileRow("u-1").dump()), 3s);
  // Shared and not awaited: the answer is due three seconds later on the virtual clock, so the
  // load stays pending while the sign-out runs to its end.
  const auto late = async::share(store_->loadProfile("u-1"));
  EXPECT_EQ(signOut(), SignOutOutcome::SignedOut);
  clock_.advance(3s);
  ASSERT_TRUE(runUntil([&] { return late.settled(); }, kLoopLimit));
  // The late answer arrives after the user is gone. Were it applied, a signed-out store would show
  // the previous user's profile.
  EXPECT_FALSE(store_->profile());
}

TEST_F(AuthStoreTest, UpdatingPreferencesSendsOnlyTheChangedKeys) {
  signInFromStorage();
  http_.on("POST", "/rest/v1/rpc/merge_notification_prefs", FakeTransport::json(204, ""));
  // Loaded preferences are client_accepted true and weekly_report false. client_accepted is
  // unchanged and left out of the patch, weekly_report differs, and hard_lift is new, so two keys
  // are sent.
  run(store_->updateProfile(
      json{{"notification_prefs",
            {{"client_accepted", true}, {"weekly_report", true}, {"hard_lift", false}}}}));

  const auto merges = requestsTo(http_, "POST", "/rest/v1/rpc/merge_notification_prefs");
  ASSERT_EQ(merges.size(), 1u);
  EXPECT_EQ(bodyOf(merges[0]),
            json({{"p_patch", {{"weekly_report", true}, {"hard_lift", false}}}}));
  EXPECT_TRUE(requestsTo(http_, "PATCH", "/rest/v1/profiles").empty());
  // No object came back: the current preferences overlaid with the changes.
  EXPECT_EQ(store_->profile()->notification_prefs,
            json({{"client_accepted", true}, {"weekly_report", true}, {"hard_lift", false}}));

  // When the server answers with an object, that object replaces the preferences whole: hard_lift,
  // set by the first update, disappears and x, which was never sent, appears.
  http_.on("POST", "/rest/v1/rpc/merge_notification_prefs",
           FakeTransport::json(200, R"({"client_accepted":false,"weekly_report":true,"x":true})"));
  run(store_->updateProfile(json{{"notification_prefs", {{"client_accepted", false}}}}));
  EXPECT_EQ(bodyOf(requestsTo(http_, "POST", "/rest/v1/rpc/merge_notification_prefs")[1]),
            json({{"p_patch", {{"client_accepted", false}}}}));
  EXPECT_EQ(store_->profile()->notification_prefs,
            json({{"client_accepted", false}, {"weekly_report", true}, {"x", true}}));
}

TEST_F(AuthStoreTest, UpdatingPreferencesBeforeTheyWereLoadedThrows) {
  buildStore(storedSession(userJson("u-1")));
  addMirrorProfile("u-1");
  http_.on("GET", "/rest/v1/profiles", FakeTransport::json(500, R"({"message":"down"})"));
  run(store_->initialize());
  // The failed server read leaves the mirror's profile, which has no preferences. Without them the
  // store cannot tell which keys have changed, so it refuses before sending a request.
  ASSERT_FALSE(store_->profile()->notification_prefs);
  try {
    run(store_->updateProfile(json{{"notification_prefs", {{"weekly_report", true}}}}));
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "notification_prefs not loaded");
  }
  EXPECT_TRUE(requestsTo(http_, "POST", "/rest/v1/rpc/merge_notification_prefs").empty());
}

TEST_F(AuthStoreTest, UpdatingTheNameWritesServerAndMirrorAndLeavesThePushToTheNextCycle) {
  signInFromStorage();
  addMirrorProfile("u-1");
  http_.on("PATCH", "/rest/v1/profiles", FakeTransport::json(204, ""));
  calls_.clear();
  // The null must reach the server as an explicit null, since leaving the key out would not clear
  // the avatar. The markup in the name shows that the text is stored and sent unaltered.
  run(store_->updateProfile(json{{"full_name", "Nora <b>Vale</b>"}, {"avatar_url", nullptr}}));

  const auto updates = requestsTo(http_, "PATCH", "/rest/v1/profiles");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(bodyOf(updates[0]), json({{"full_name", "Nora <b>Vale</b>"}, {"avatar_url", nullptr}}));
  EXPECT_TRUE(requestsTo(http_, "PUT", "/auth/v1/user").empty());
  const auto mirror = rows("SELECT full_name, pending_sync FROM profiles WHERE id = 'u-1'");
  EXPECT_EQ(db::fromSql<std::string>(mirror.at(0).at(0)), "Nora <b>Vale</b>");
  // The row is marked pending although the server already has the change, and the log shows that
  // the update did not start a cycle itself.
  EXPECT_EQ(db::fromSql<std::int64_t>(mirror.at(0).at(1)), 1);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "sync cycle"), 0);
  EXPECT_EQ(store_->profile()->full_name, "Nora <b>Vale</b>");
  EXPECT_EQ(store_->profile()->notification_prefs,
            json({{"client_accepted", true}, {"weekly_report", false}}));
}

TEST_F(AuthStoreTest, ANewEmailChangesTheAccountFirstAndARefusalStopsTheUpdate) {
  signInFromStorage();
  http_.on("PUT", "/auth/v1/user",
           FakeTransport::json(
               422, R"({"error_code":"email_exists","msg":"Email address already registered"})"));
  EXPECT_THROW(run(store_->updateProfile(json{{"email", "taken@example.com"}})),
               backend::BackendError);
  EXPECT_TRUE(requestsTo(http_, "PATCH", "/rest/v1/profiles").empty());

  // The same address as now is not an account change.
  http_.on("PATCH", "/rest/v1/profiles", FakeTransport::json(204, ""));
  run(store_->updateProfile(json{{"email", "u-1@example.com"}}));
  // The one request is the refused attempt above; the second update added none.
  EXPECT_EQ(requestsTo(http_, "PUT", "/auth/v1/user").size(), 1u);
  EXPECT_EQ(requestsTo(http_, "PATCH", "/rest/v1/profiles").size(), 1u);
}

TEST_F(AuthStoreTest, NothingIsUpdatedWithoutAUser) {
  buildStore();
  run(store_->initialize());
  run(store_->updateProfile(json{{"full_name", "Nobody"}}));
  EXPECT_EQ(http_.requests.size(), 0u);
}

TEST_F(AuthStoreTest, ASessionEndingElsewhereWipesTheInboxAndSignsTheWindowOut) {
  signInFromStorage();
  calls_.clear();
  // Ends the session at the client, without going through the store's signOut, so the store learns
  // of it from the session change.
  run(client_->auth().discardSession());
  ASSERT_TRUE(runUntil([&] { return !store_->isAuthenticated(); }, kLoopLimit));
  // The log holds nothing but the inbox wipe: this path neither deletes from the mirror nor runs
  // the store resets.
  EXPECT_EQ(calls_, CallLog{"inbox wiped"});
  EXPECT_FALSE(store_->profile());
}

TEST_F(AuthStoreTest, AMirrorLeftByAnotherAccountIsWipedBeforeTheNewSessionOpensIt) {
  struct Case {
    std::string routineOwner;
    std::string relationOwner;
    bool wiped;
  };
  // The session belongs to u-1. A foreign owner in either table is enough for a wipe, so each
  // table is tried alone, next to the case where both rows are the user's own.
  const std::vector<Case> cases = {
      {"u-1", "u-1", false}, {"u-2", "u-1", true}, {"u-1", "u-2", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.routineOwner + "/" + c.relationOwner);
    run(sql_.load("sqlite:vantelo.db"));
    // A round without a wipe leaves its rows behind, and the next round inserts the same ids
    // again.
    exec("DELETE FROM routines");
    exec("DELETE FROM professional_clients");
    exec(
        "INSERT INTO routines (id, trainer_id, name, created_at, updated_at, pending_sync) "
        "VALUES ('r-1', ?, 'Push day', 1700000000, 1700000000, 1)",
        {c.routineOwner});
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, status, invited_at) "
        "VALUES ('pc-1', ?, 'c-1', 'active', 1700000000)",
        {c.relationOwner});
    signInFromStorage();
    const std::size_t left =
        rows("SELECT 1 FROM routines").size() + rows("SELECT 1 FROM professional_clients").size();
    // One row per table gives 2 when the mirror is kept and 0 when it is wiped. Emptying just the
    // table with the foreign owner would leave 1 and fail.
    EXPECT_EQ(left, c.wiped ? 0u : 2u);
    EXPECT_TRUE(store_->isAuthenticated());
    // The next round refills the mirror directly and replaces the client, so this round's store is
    // gone before either happens.
    store_.reset();
  }
}

}  // namespace
}  // namespace kovra::ui::session
