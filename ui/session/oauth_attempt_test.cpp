/*
 * Drives a whole sign-in attempt, and separately the role step, against a scripted HTTP transport,
 * a fake platform and a virtual clock. A test sets the server's answers, starts the attempt, hands
 * it deep-link addresses and moves the clock by hand; it then reads the promise, the recorded
 * requests and the main client's session. Time stands still unless a test advances it, so limits
 * can be checked to the millisecond. Answers registered later replace earlier ones for the same
 * request, which lets a test change the server's mind halfway.
 */
#include "ui/session/oauth_attempt.h"

#include <gtest/gtest.h>

#include "backend/errors/thrown_value.h"
#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/virtual_clock.h"
#include "ui/session/oauth_exchange_error.h"
#include "ui/session/role_step.h"
#include "ui/session/session_test_support.h"

namespace kovra::ui::session {
namespace {

using namespace std::chrono_literals;
using namespace testing;
using nlohmann::json;

class OAuthAttemptTest : public ::testing::Test {
 protected:
  // Installing tokens into the main client asks the server for the user, so this answer must be in
  // place for a sign-in to finish. Tests that need a slow installation register it again with a
  // delay.
  OAuthAttemptTest() {
    http_.on("GET", "/auth/v1/user", FakeTransport::json(200, userJson("u-1").dump()));
  }

  // Exchanges answer with a session for "u-1" and remember the codes sent.
  void exchangeSucceeds(async::Milliseconds delay = 0ms) {
    http_.on(
        "POST", "/auth/v1/token?grant_type=pkce",
        [this](const backend::HttpRequest& request) {
          // The code is noted when the request is handled, so exchanged_ counts requests made,
          // whatever becomes of their answers.
          exchanged_.push_back(bodyOf(request)["auth_code"].get<std::string>());
          return backend::HttpResponse{200, {}, sessionAnswer(userJson("u-1"))};
        },
        delay);
  }
  void exchangeAnswers(int status, std::string body) {
    http_.on("POST", "/auth/v1/token?grant_type=pkce",
             [this, status, body](const backend::HttpRequest& request) {
               // Refused codes are noted too; that is how a test can tell a second exchange of the
               // same code from none.
               exchanged_.push_back(bodyOf(request)["auth_code"].get<std::string>());
               return backend::HttpResponse{status, {}, body};
             });
  }

  // Runs the attempt up to its first wait before returning, so tests can look at the opened page
  // and the listener right away. Handlers and aborts that must apply from the beginning have to be
  // set before this call.
  async::Promise<OAuthResult> start() {
    OAuthAttemptServices services{platform_, [this] { return signInClientOver(http_); }, *main_};
    RoleStep roleStep = [this]() -> async::Task<void> {
      ++roleSteps_;
      co_return;
    };
    NoticeReceiver notices = [this](const OAuthNotice& notice) { notices_.push_back(notice); };
    SessionInstalling installing = [this] {
      // Records the state at the moment of the call, not afterwards: false shows that the tokens
      // were not yet in the main client.
      installingWithSession_.push_back(main_->auth().currentSession().has_value());
    };
    return async::share(
        runOAuthAttempt(services, "google", abort_.signal(), roleStep, notices, installing));
  }

  // The suffix brings its own "?" or "#", so a test chooses whether parameters travel in the query
  // or the fragment.
  void deliver(const std::string& suffix) { platform_.deliver(redirectAddress() + suffix); }

  // The attempt's failure message, or "" when it did not fail.
  static std::string failureOf(const async::Promise<OAuthResult>& attempt) {
    try {
      (void)attempt.result();
    } catch (const std::exception& error) {
      return error.what();
    }
    return "";
  }

  // Order matters: the clock must exist before it becomes the current scheduler, and both before
  // the client is built over the transport. Destruction runs the other way, so the client goes
  // before the transport it uses.
  async::VirtualClock clock_;
  async::ScopedScheduler use_{clock_};
  FakeTransport http_{kOrigin};
  std::unique_ptr<backend::BackendClient> main_ =
      mainClientOver(http_, std::make_unique<backend::MemorySessionStorage>());
  FakePlatform platform_;
  AbortController abort_;
  std::vector<std::string> exchanged_;
  std::vector<OAuthNotice> notices_;
  // Whether the main client held a session each time the attempt said it was installing one.
  std::vector<bool> installingWithSession_;
  int roleSteps_ = 0;
};

// The page must be opened with a code challenge, and the attempt must stay open until the address
// comes back. One code then leads to one exchange, a session in the main client and one run of the
// role step.
TEST_F(OAuthAttemptTest, ACodeOnlyInTheFragmentSignsInAndInstallsTheSessionInTheMainClient) {
  exchangeSucceeds();
  const auto attempt = start();
  ASSERT_EQ(platform_.opened.size(), 1u);
  EXPECT_NE(platform_.opened[0].find("/auth/v1/authorize?provider=google&redirect_to="),
            std::string::npos);
  EXPECT_NE(platform_.opened[0].find("code_challenge="), std::string::npos);
  EXPECT_FALSE(attempt.settled());

  deliver("#code=from-fragment");
  ASSERT_TRUE(attempt.settled());
  EXPECT_EQ(attempt.result(), OAuthResult::SignedIn);
  EXPECT_EQ(exchanged_, std::vector<std::string>{"from-fragment"});
  ASSERT_TRUE(main_->auth().currentSession());
  EXPECT_EQ(main_->auth().currentSession()->user.id, "u-1");
  EXPECT_EQ(roleSteps_, 1);
}

// Only the query's code reaches the server; the fragment's is not tried as a second choice.
TEST_F(OAuthAttemptTest, TheQuerysCodeWinsOverTheFragments) {
  exchangeSucceeds();
  const auto attempt = start();
  deliver("?code=from-query#code=from-fragment");
  EXPECT_EQ(attempt.result(), OAuthResult::SignedIn);
  EXPECT_EQ(exchanged_, std::vector<std::string>{"from-query"});
}

// The first address has the right scheme but another path, the second the right path text under
// another scheme. Neither may cause an exchange or end the wait.
TEST_F(OAuthAttemptTest, AnotherPathIsIgnoredAndTheWaitEndsTimedOutAfterFiveMinutes) {
  exchangeSucceeds();
  const auto attempt = start();
  platform_.deliver(std::string(native::kBundleIdentifier) + "://auth/other?code=x");
  platform_.deliver("https://example.com/auth/callback?code=y");
  // The limit is 300,000 ms: at 299,999 the attempt is still open, and one more millisecond ends
  // it. With no provider error or refusal remembered, the end is a result and not an exception.
  clock_.advance(kOAuthWait - 1ms);
  EXPECT_FALSE(attempt.settled());
  clock_.advance(1ms);
  ASSERT_TRUE(attempt.settled());
  EXPECT_EQ(attempt.result(), OAuthResult::TimedOut);
  EXPECT_TRUE(exchanged_.empty());
  EXPECT_FALSE(main_->auth().currentSession());
}

// Codes are compared by value, wherever they stood in the address: of three deliveries of "same"
// only the first is exchanged. The refusal does not make the code eligible again, while a
// different code still goes through in the same attempt.
TEST_F(OAuthAttemptTest, ARepeatedCodeIsExchangedOnce) {
  exchangeAnswers(400, R"({"error_code":"flow_state_not_found","msg":"invalid flow state"})");
  const auto attempt = start();
  deliver("?code=same");
  deliver("?code=same");
  deliver("#code=same");
  EXPECT_EQ(exchanged_, std::vector<std::string>{"same"});

  // Replaces the refusing handler while the attempt is waiting, so the next code meets a server
  // that accepts it.
  exchangeSucceeds();
  deliver("?code=fresh");
  EXPECT_EQ(attempt.result(), OAuthResult::SignedIn);
  EXPECT_EQ(exchanged_, (std::vector<std::string>{"same", "fresh"}));
}

// A provider error is reported at once as a notice but leaves the attempt open. It only becomes
// the attempt's failure when the wait runs out, with the decoded description as the message.
TEST_F(OAuthAttemptTest, AProviderErrorFollowedByTheTimeOutThrowsItsDescription) {
  const auto attempt = start();
  deliver("?error=access_denied&error_description=The+user+declined");
  EXPECT_FALSE(attempt.settled());
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].kind, OAuthNotice::Kind::ProviderError);
  EXPECT_EQ(notices_[0].error, "access_denied");
  EXPECT_EQ(notices_[0].description, "The user declined");

  clock_.advance(kOAuthWait);
  ASSERT_TRUE(attempt.settled());
  EXPECT_EQ(failureOf(attempt), "The user declined");
}

TEST_F(OAuthAttemptTest, AProviderErrorWithoutDescriptionIsRememberedByItsCode) {
  const auto attempt = start();
  deliver("?error=server_error");
  // An error parameter with an empty value still counts as a provider error, hence two notices.
  // With no description given, the time-out carries the general text.
  deliver("#error=");
  clock_.advance(kOAuthWait);
  EXPECT_EQ(failureOf(attempt), "OAuth sign-in failed");
  EXPECT_EQ(notices_.size(), 2u);
}

// A 400 answer to the exchange counts as a refusal: the user is told and the attempt goes on. The
// refusal is kept, and the time-out throws it with the backend's answer as its cause.
TEST_F(OAuthAttemptTest, ARefusedCodeKeepsWaitingWithANoticeAndTheTimeOutThrowsTheRefusal) {
  exchangeAnswers(400,
                  R"({"error_code":"bad_code_verifier","msg":"code challenge does not match"})");
  const auto attempt = start();
  deliver("?code=stale");
  EXPECT_FALSE(attempt.settled());
  ASSERT_EQ(notices_.size(), 1u);
  EXPECT_EQ(notices_[0].kind, OAuthNotice::Kind::CodeRejected);

  clock_.advance(kOAuthWait);
  ASSERT_TRUE(attempt.settled());
  try {
    (void)attempt.result();
    FAIL() << "expected the refusal";
  } catch (const OAuthExchangeError& error) {
    EXPECT_EQ(error.reason(), OAuthExchangeError::Reason::Rejected);
    EXPECT_STREQ(error.what(), "oauth code exchange rejected");
    ASSERT_TRUE(error.cause());
    EXPECT_EQ(error.cause()->status, 400);
  }
}

// A 500 says nothing about the code itself, so it is not treated as a refusal: the attempt fails
// at once with the server's message and sends no notice.
TEST_F(OAuthAttemptTest, AServerFailureOfTheExchangeEndsTheAttempt) {
  exchangeAnswers(500, R"({"msg":"database unavailable"})");
  const auto attempt = start();
  deliver("?code=abc");
  ASSERT_TRUE(attempt.settled());
  EXPECT_EQ(failureOf(attempt), "database unavailable");
  EXPECT_TRUE(notices_.empty());
}

// The answer would take ten minutes, but one exchange may take 30,000 ms: the attempt is open at
// 29,999 and fails at 30,000. This limit ends the attempt outright, long before the five-minute
// wait would.
TEST_F(OAuthAttemptTest, AnExchangeThatHangsIsAbandonedAfterThirtySeconds) {
  exchangeSucceeds(10min);
  const auto attempt = start();
  deliver("?code=slow");
  clock_.advance(kOAuthExchangeWait - 1ms);
  EXPECT_FALSE(attempt.settled());
  clock_.advance(1ms);
  ASSERT_TRUE(attempt.settled());
  try {
    (void)attempt.result();
    FAIL() << "expected the time-out";
  } catch (const OAuthExchangeError& error) {
    EXPECT_EQ(error.reason(), OAuthExchangeError::Reason::Timeout);
    EXPECT_STREQ(error.what(), "oauth code exchange timeout");
  }
  // The late answer changes nothing.
  clock_.advance(10min);
  // By now the answer has come due; its session must not slip into the main client after the
  // attempt has failed.
  EXPECT_FALSE(main_->auth().currentSession());
}

// The abort settles the attempt without waiting for the exchange. Advancing by the full five
// seconds lets the answer come due and shows that its session is dropped.
TEST_F(OAuthAttemptTest, CancellingWhileTheExchangeRunsIsDismissed) {
  exchangeSucceeds(5s);
  const auto attempt = start();
  deliver("?code=abc");
  abort_.abort();
  ASSERT_TRUE(attempt.settled());
  EXPECT_EQ(attempt.result(), OAuthResult::Dismissed);
  clock_.advance(5s);
  EXPECT_FALSE(main_->auth().currentSession());
}

// Once installation has begun, an abort cannot settle the attempt at once: it waits for the user
// request to finish, then undoes the sign-in. The logout has local scope, and the role step must
// not run for a session that is being withdrawn.
TEST_F(OAuthAttemptTest, CancellingAfterTheTokensWentInSignsOutLocallyAndIsDismissed) {
  exchangeSucceeds();
  // Installing the tokens asks the server for the user; the abort comes meanwhile.
  http_.on("GET", "/auth/v1/user", FakeTransport::json(200, userJson("u-1").dump()), 2s);
  http_.on("POST", "/auth/v1/logout", FakeTransport::json(204, ""));
  const auto attempt = start();
  deliver("?code=abc");
  EXPECT_FALSE(attempt.settled());
  abort_.abort();
  clock_.advance(2s);
  ASSERT_TRUE(attempt.settled());
  EXPECT_EQ(attempt.result(), OAuthResult::Dismissed);
  const auto logouts = requestsTo(http_, "POST", "/auth/v1/logout");
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(logouts[0].url, std::string(kOrigin) + "/auth/v1/logout?scope=local");
  EXPECT_FALSE(main_->auth().currentSession());
  EXPECT_EQ(roleSteps_, 0);
}

// A refused code and a provider error keep the attempt waiting, so neither may announce an
// installation. Only the accepted code does, and the two-second user request holds the
// installation open long enough to see the announcement come first.
TEST_F(OAuthAttemptTest, TheAttemptSaysOnceThatItStopsWaitingJustBeforeTheTokensGoIn) {
  exchangeAnswers(400, R"({"error_code":"flow_state_expired","msg":"expired"})");
  const auto attempt = start();
  deliver("?code=refused");
  deliver("?error=access_denied");
  EXPECT_TRUE(installingWithSession_.empty());

  exchangeSucceeds();
  http_.on("GET", "/auth/v1/user", FakeTransport::json(200, userJson("u-1").dump()), 2s);
  deliver("?code=good");
  // One entry means one call, and its value false means the main client held no session yet.
  EXPECT_EQ(installingWithSession_, std::vector<bool>{false});
  EXPECT_FALSE(attempt.settled());
  clock_.advance(2s);
  ASSERT_TRUE(attempt.settled());
  EXPECT_EQ(attempt.result(), OAuthResult::SignedIn);
  EXPECT_EQ(installingWithSession_.size(), 1u);
}

// The signal is looked at before anything is set up, so no browser page opens and no listener is
// left behind.
TEST_F(OAuthAttemptTest, AnAbortBeforeTheStartOpensNothing) {
  abort_.abort();
  const auto attempt = start();
  EXPECT_EQ(attempt.result(), OAuthResult::Dismissed);
  EXPECT_TRUE(platform_.opened.empty());
  EXPECT_EQ(platform_.listenerCount(), 0u);
}

// While waiting, the attempt holds one deep-link listener and one timer, the one for the
// five-minute wait. Both must be gone when it ends, or a later address could still reach a
// finished attempt.
TEST_F(OAuthAttemptTest, EveryExitStopsTheTimerAndTheDeepLinkListener) {
  const auto attempt = start();
  EXPECT_EQ(platform_.listenerCount(), 1u);
  EXPECT_EQ(clock_.pendingTimers(), 1u);
  abort_.abort();
  EXPECT_EQ(attempt.result(), OAuthResult::Dismissed);
  EXPECT_EQ(platform_.listenerCount(), 0u);
  EXPECT_EQ(clock_.pendingTimers(), 0u);
  // Addresses arriving later reach nobody.
  exchangeSucceeds();
  deliver("?code=late");
  EXPECT_TRUE(exchanged_.empty());
}

// ---- the role step ---------------------------------------------------------

class RoleStepTest : public ::testing::Test {
 protected:
  // Sets every answer the step may ask for and then signs in, so that the client has a current
  // user. The update is answered with success even where none is expected: an unwanted one then
  // shows up in the recorded requests.
  void signedInAs(const json& user, bool roleConfirmed) {
    http_.on("POST", "/auth/v1/token?grant_type=password",
             FakeTransport::json(200, sessionAnswer(user)));
    http_.on("GET", "/auth/v1/user", FakeTransport::json(200, user.dump()));
    http_.on("GET", "/rest/v1/profiles?select=role_confirmed",
             FakeTransport::json(200, json{{"role_confirmed", roleConfirmed}}.dump()));
    http_.on("PATCH", "/rest/v1/profiles", FakeTransport::json(204, ""));
    (void)async::blockOn(client_->auth().signInWithPassword("a@example.com", "pw"));
  }
  void runStep() {
    // Stands in for reloading the user's data and notes for whom it was asked.
    auto load = [this](std::string userId) -> async::Task<void> {
      loaded_.push_back(userId);
      co_return;
    };
    async::blockOn(runRoleStep(*client_, load));
  }

  async::VirtualClock clock_;
  async::ScopedScheduler use_{clock_};
  FakeTransport http_{kOrigin};
  std::unique_ptr<backend::BackendClient> client_ =
      mainClientOver(http_, std::make_unique<backend::MemorySessionStorage>());
  std::vector<std::string> loaded_;
};

// From 22:00:00 to 22:09:59 is 599 seconds, one less than ten minutes, so the account still counts
// as new. The update must name this user's row, and the reload follows it.
TEST_F(RoleStepTest, AnUnconfirmedUserWithinTenMinutesOfCreationBecomesATrainer) {
  signedInAs(userJson("u-1", "2023-11-14T22:00:00Z", "2023-11-14T22:09:59Z"), false);
  runStep();
  const auto updates = requestsTo(http_, "PATCH", "/rest/v1/profiles");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(bodyOf(updates[0]), json({{"role", "trainer"}, {"role_confirmed", true}}));
  EXPECT_NE(updates[0].url.find("id=eq.u-1"), std::string::npos);
  EXPECT_EQ(loaded_, std::vector<std::string>{"u-1"});
}

TEST_F(RoleStepTest, OlderConfirmedOrUndecidedAccountsAreLeftAlone) {
  struct Case {
    const char* name;
    json user;
    bool confirmed;
  };
  // Each row fails for a reason of its own: 660 seconds since creation, no last sign-in to compare
  // with, a creation time that cannot be read, and a new account whose role is already confirmed.
  const Case cases[] = {
      {"eleven minutes", userJson("u-1", "2023-11-14T22:00:00Z", "2023-11-14T22:11:00Z"), false},
      {"no last sign-in", json{{"id", "u-1"}, {"created_at", "2023-11-14T22:00:00Z"}}, false},
      {"bad creation time", userJson("u-1", "yesterday", "2023-11-14T22:01:00Z"), false},
      {"confirmed", userJson("u-1", "2023-11-14T22:00:00Z", "2023-11-14T22:01:00Z"), true},
  };
  for (const auto& [name, user, confirmed] : cases) {
    // Drops the previous row's requests, so that an update is blamed on the row that caused it.
    // The loaded_ list is not cleared; the check after the loop covers all rows together.
    http_.requests.clear();
    signedInAs(user, confirmed);
    runStep();
    EXPECT_TRUE(requestsTo(http_, "PATCH", "/rest/v1/profiles").empty()) << name;
  }
  EXPECT_TRUE(loaded_.empty());
}

// A role that cannot be read is no proof that it is unconfirmed, so the step ends quietly without
// an update. A refused update does throw, and the reload is skipped.
TEST_F(RoleStepTest, AFailedRoleReadCountsAsUndecidedAndARefusedUpdateIsThrown) {
  signedInAs(userJson("u-1", "2023-11-14T22:00:00Z", "2023-11-14T22:01:00Z"), false);
  http_.on("GET", "/rest/v1/profiles?select=role_confirmed",
           FakeTransport::json(406, R"({"code":"PGRST116","message":"no rows"})"));
  runStep();
  EXPECT_TRUE(requestsTo(http_, "PATCH", "/rest/v1/profiles").empty());

  // The client stays signed in from above; only the answers change, so the second run gets as far
  // as the update.
  http_.on("GET", "/rest/v1/profiles?select=role_confirmed",
           FakeTransport::json(200, R"({"role_confirmed":false})"));
  http_.on("PATCH", "/rest/v1/profiles",
           FakeTransport::json(403, R"({"code":"42501","message":"permission denied"})"));
  EXPECT_THROW(runStep(), backend::BackendError);
  EXPECT_TRUE(loaded_.empty());
}

}  // namespace
}  // namespace kovra::ui::session
