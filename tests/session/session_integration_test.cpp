// The session store against the local backend instance of this test run:
// password sign-in and sign-out over a real mirror (also with a change the
// server keeps refusing), and an OAuth round trip through the local consent
// page with the callback delivered as a deep link.

#include <gtest/gtest.h>

#include "backend/http/soup_transport.h"
#include "base/async/block_on.h"
#include "base/async/glib_scheduler.h"
#include "base/async/testing/run_until.h"
#include "local-backend/tests/test_backend.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/column_value.h"
#include "tests/support/consent_browser.h"
#include "tests/support/temp_directory.h"
#include "ui/session/use_auth_store.h"

namespace kovra::ui::session {
namespace {

namespace lb = localbackend::testing;
using namespace std::chrono_literals;
using async::testing::runUntil;

// Bounds each wait for the local backend.
constexpr std::chrono::seconds kLoopLimit = 30s;

// The shell as far as the sign-in uses it: opened addresses are kept for the
// test's "browser", and the test delivers the deep link.
class TestPlatform final : public SessionPlatform {
 public:
  std::string appIdentifier() override { return "com.brindlework.tervala.kovra.desktop"; }
  void openUrl(const std::string& url) override { opened.push_back(url); }
  // Keeps one listener, and a further call replaces it. The returned subscription holds a callback
  // on this object that clears the listener, so the platform has to outlive whoever holds the
  // subscription.
  Subscription listenForDeepLinks(DeepLinkListener listener) override {
    listener_ = std::move(listener);
    return Subscription([this] { listener_ = nullptr; });
  }
  // Calls the listener before it returns, with a list of one address. With nobody listening the
  // address is dropped and not kept for a later listener.
  void deliver(const std::string& url) {
    if (listener_)
      listener_(std::vector<std::string>{url});
  }

  std::vector<std::string> opened;

 private:
  DeepLinkListener listener_;
};

backend::BackendSettings instanceSettings() {
  return {lb::TestInstance::get().url, lb::TestInstance::get().anonKey};
}

// Each test builds its own stack, from a temporary directory up to the store. Members are
// initialised in the order they are declared and destroyed in reverse, and several are built from
// earlier ones, so a new member belongs after what it uses. The scheduler is in place first and
// goes last.
class SessionIntegrationTest : public ::testing::Test {
 protected:
  SessionIntegrationTest() { sql_.addMigrations("sqlite:vantelo.db", native::migrationList()); }
  // Runs after a failed assertion too. The backend instance is shared by the run, so what is left
  // of the 1000 armed refusals would otherwise hit a later test.
  ~SessionIntegrationTest() override {
    // The faults a test asked for end with it.
    lb::BackendClient().control("DELETE", "/_kovra/faults");
    // The store was given syncControl_, which wraps the sync service, so it goes first and the
    // service is stopped after it.
    store_.reset();
    syncService_.stop();
  }

  template <class T>
  T run(async::Task<T> task) {
    return async::blockOn(std::move(task));
  }
  // Rows of a table, optionally filtered ("routines WHERE pending_sync = 1").
  std::int64_t mirrorCount(const std::string& from) {
    // The text goes into the statement as it stands, which is what lets a caller add a WHERE
    // clause; pass only text written in the tests. COUNT(*) gives one row even for an empty table,
    // so at(0).at(0) exists.
    const auto rows = run(
        sql_.select("sqlite:vantelo.db", "SELECT COUNT(*) FROM " + from, native::sql::SqlValues{}));
    return db::fromSql<std::int64_t>(rows.at(0).at(0));
  }
  // Counts cannot be negative, so a sum of 0 means that each of the eight tables is empty.
  // sync_dead_letters is not among them and has to be counted on its own.
  std::int64_t mirroredRows() {
    std::int64_t total = 0;
    for (const char* table : {"profiles", "professional_clients", "routines", "routine_days",
                              "exercises", "exercise_sets", "exercise_logs", "exercise_set_logs"}) {
      total += mirrorCount(table);
    }
    return total;
  }
  void signInAsDemoTrainer() {
    run(store_->initialize());
    run(store_->signIn(lb::kTrainerEmail, lb::TestInstance::get().demoPassword));
    ASSERT_TRUE(runUntil([&] { return store_->profile().has_value(); }, kLoopLimit));
  }

  async::GLibScheduler scheduler_;
  async::ScopedScheduler use_{scheduler_};
  kovra::testing::TempDirectory directory_;
  native::sql::SqlService sql_{directory_.path()};
  db::Database database_{sql_};
  db::DatabaseBootstrap bootstrap_{database_};
  backend::BackendClient client_{instanceSettings(), std::make_unique<backend::SoupTransport>(),
                                 nullptr, std::make_unique<backend::MemorySessionStorage>(),
                                 backend::AuthOptions{true, false}};
  backend::ConnectivitySource connectivity_;
  sync_service::SyncService syncService_{database_, client_, connectivity_};
  SyncServiceControl syncControl_{syncService_};
  TestPlatform platform_;
  std::unique_ptr<useAuthStore> store_ = std::make_unique<useAuthStore>(
      AuthStoreServices{client_, signInClientsFor(instanceSettings()), database_, bootstrap_,
                        syncControl_, platform_});
};

TEST_F(SessionIntegrationTest, PasswordSignInFillsTheMirrorThroughTheFirstSync) {
  signInAsDemoTrainer();
  EXPECT_TRUE(store_->isAuthenticated());
  EXPECT_FALSE(store_->isLoading());
  EXPECT_EQ(store_->user()->id, lb::kTrainerId);
  EXPECT_EQ(store_->profile()->role, "trainer");
  EXPECT_TRUE(store_->profile()->notification_prefs.has_value());
  // The clients, their profiles and the trainer's routines came with the first cycle.
  EXPECT_GE(mirrorCount("professional_clients"), 10);
  // Integer division: with 10 clients the right side is 5, so at least 6 profiles must be
  // mirrored.
  EXPECT_GT(mirrorCount("profiles"), mirrorCount("professional_clients") / 2);
  EXPECT_GT(mirrorCount("routines"), 0);
  EXPECT_GT(mirrorCount("exercise_sets"), 0);
}

TEST_F(SessionIntegrationTest, SignOutEmptiesTheMirrorAndEndsTheSession) {
  signInAsDemoTrainer();
  ASSERT_GT(mirroredRows(), 0);
  // An unexpected question fails the test and still gets an answer, so the sign-out can finish
  // instead of hanging.
  SignOutConfirmation neverAsked = [](UndeliveredChanges) -> async::Task<SignOutChoice> {
    ADD_FAILURE() << "asked although everything reached the server";
    co_return SignOutChoice::StaySignedIn;
  };
  EXPECT_EQ(run(store_->signOut(neverAsked)), SignOutOutcome::SignedOut);
  EXPECT_FALSE(store_->isAuthenticated());
  EXPECT_FALSE(store_->profile());
  EXPECT_EQ(mirroredRows(), 0);
  EXPECT_FALSE(client_.auth().currentSession());
}

TEST_F(SessionIntegrationTest,
       AChangeTheServerKeepsRefusingIsKeptWhenStayingAndGoneWhenSigningOutAnyway) {
  signInAsDemoTrainer();
  // Lets the first cycle end before the fault is armed and the row is edited, so that neither
  // falls into a cycle already under way.
  ASSERT_TRUE(runUntil([&] { return !syncService_.engine().getState().isSyncing; }, kLoopLimit));
  lb::BackendClient control;
  ASSERT_EQ(
      control
          .control(
              "POST", "/_kovra/faults/fail",
              {{"path", "/rest/v1/routines"}, {"method", "POST"}, {"count", 1000}, {"status", 503}})
          .status,
      200);
  // Written straight into the mirror with pending_sync set, so it counts as a change to send. The
  // subquery picks a single row, hence the count of 1 expected below.
  run(
      database_.execute("UPDATE routines SET name = 'Renamed on this device', pending_sync = 1 "
                        "WHERE id = (SELECT id FROM routines ORDER BY id LIMIT 1)"));

  std::vector<std::optional<std::int64_t>> asked;
  SignOutChoice answer = SignOutChoice::StaySignedIn;
  // Captures by reference, so changing answer further down changes what the same callback replies,
  // and asked collects the counts of both sign-outs. The lambda is a coroutine that reads its
  // captures, so it has to stay alive until its task is done.
  SignOutConfirmation confirm = [&](UndeliveredChanges undelivered) -> async::Task<SignOutChoice> {
    asked.push_back(undelivered.count);
    co_return answer;
  };
  EXPECT_EQ(run(store_->signOut(confirm)), SignOutOutcome::StayedSignedIn);
  EXPECT_EQ(asked, (std::vector<std::optional<std::int64_t>>{1}));
  EXPECT_TRUE(store_->isAuthenticated());
  EXPECT_TRUE(syncService_.engine().getState().isRunning);
  // Still waiting to be sent (the pull shows the server's values meanwhile).
  EXPECT_EQ(mirrorCount("routines WHERE pending_sync = 1"), 1);

  // The backend cannot take the sign-out either; the session ends here anyway.
  ASSERT_EQ(control
                .control("POST", "/_kovra/faults/fail",
                         {{"path", "/auth/v1/logout"}, {"count", 1}, {"status", 503}})
                .status,
            200);
  answer = SignOutChoice::SignOutAnyway;
  EXPECT_EQ(run(store_->signOut(confirm)), SignOutOutcome::SignedOut);
  // The first entry is from the sign-out that was called off, the second from this one: the same
  // single change was still undelivered.
  EXPECT_EQ(asked, (std::vector<std::optional<std::int64_t>>{1, 1}));
  EXPECT_FALSE(store_->isAuthenticated());
  EXPECT_EQ(mirroredRows(), 0);
  EXPECT_EQ(mirrorCount("sync_dead_letters"), 0);
  EXPECT_FALSE(client_.auth().currentSession());
  EXPECT_FALSE(syncService_.engine().getState().isRunning);
}

TEST_F(SessionIntegrationTest, AnOAuthRoundTripThroughTheConsentPageSignsInANewTrainer) {
  run(store_->initialize());
  AbortController abort;
  std::vector<OAuthNotice> notices;
  // The task is held and not waited for with run(): it settles only after the callback has been
  // delivered, which this test does further down.
  const auto attempt = async::share(store_->signInWithOAuth(
      "google", abort.signal(), [&](const OAuthNotice& notice) { notices.push_back(notice); }));
  ASSERT_TRUE(runUntil([&] { return !platform_.opened.empty(); }, kLoopLimit));

  // The browser: the authorise address leads to the consent page, whose
  // answer returns to the application's callback address.
  const std::string email = lb::uniqueEmail("oauth-session");
  const std::string callback =
      kovra::testing::allowOnConsentPage(platform_.opened[0], email, "Olive Oauth");
  ASSERT_EQ(callback.rfind("com.brindlework.tervala.kovra.desktop://auth/callback?code=", 0), 0u)
      << callback;

  platform_.deliver(callback);
  platform_.deliver(callback);  // a second delivery of the same code changes nothing
  ASSERT_TRUE(runUntil([&] { return attempt.settled(); }, kLoopLimit));
  EXPECT_EQ(attempt.result(), OAuthResult::SignedIn);
  EXPECT_TRUE(notices.empty());

  // The role step made the new account a trainer and loaded its profile again.
  ASSERT_TRUE(runUntil([&] { return store_->profile() && store_->profile()->role == "trainer"; },
                       kLoopLimit));
  EXPECT_TRUE(store_->isAuthenticated());
  EXPECT_EQ(store_->user()->email, email);
  EXPECT_EQ(store_->profile()->full_name, "Olive Oauth");
  // The server is asked directly, since the store could show a role that was never saved. The cast
  // makes the boolean arrive as the text true.
  const auto server = lb::adminSql(
      "SELECT role, role_confirmed::text FROM public.profiles WHERE email = $1", {email});
  ASSERT_EQ(server.rowCount(), 1);
  EXPECT_EQ(server.value(0, 0), "trainer");
  EXPECT_EQ(server.value(0, 1), "true");
  EXPECT_EQ(client_.auth().currentSession()->user.email, email);
}

TEST_F(SessionIntegrationTest,
       DecliningOnTheConsentPageIsAProviderErrorThatKeepsTheAttemptWaiting) {
  AbortController abort;
  std::vector<OAuthNotice> notices;
  const auto attempt = async::share(store_->signInWithOAuth(
      "apple", abort.signal(), [&](const OAuthNotice& notice) { notices.push_back(notice); }));
  ASSERT_TRUE(runUntil([&] { return !platform_.opened.empty(); }, kLoopLimit));
  lb::BackendClient browser;
  const auto authorize = browser.request("GET", platform_.opened[0], "", {{"apikey", ""}});
  // The answer is read and not followed, since the consent address in its location header carries
  // the flow value that the decision has to send back.
  const std::string consent = authorize.header("location").value_or("");
  const auto decision =
      browser.request("POST", "/auth/v1/local-consent",
                      "flow=" + kovra::testing::parameterOf(consent, "flow") + "&decision=deny",
                      {{"apikey", ""}, {"content-type", "application/x-www-form-urlencoded"}});
  ASSERT_EQ(decision.status, 303);

  // The notice is checked without a wait, so the listener has to report it before deliver returns.
  // In the same way abort() must settle the attempt before it returns.
  platform_.deliver(decision.header("location").value_or(""));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, OAuthNotice::Kind::ProviderError);
  EXPECT_EQ(notices[0].error, "access_denied");
  EXPECT_FALSE(attempt.settled());
  abort.abort();
  ASSERT_TRUE(attempt.settled());
  EXPECT_EQ(attempt.result(), OAuthResult::Dismissed);
  EXPECT_FALSE(store_->isAuthenticated());
}

}  // namespace
}  // namespace kovra::ui::session
