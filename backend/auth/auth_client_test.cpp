/*
 * Drives AuthClient against a scripted transport, a virtual clock and an in-memory storage, so
 * lifetimes of an hour pass without waiting. A typical test scripts answers per route, signs in,
 * advances the clock or calls the client, then checks the requests sent, the events and the stored
 * text. Clients made by the fixture share one stored entry, which is how restarts and second
 * windows are imitated.
 */
#include "backend/auth/auth_client.h"

#include <gtest/gtest.h>

#include "backend/auth/pkce.h"
#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/virtual_clock.h"
#include "base/log/log.h"

namespace kovra::backend {
namespace {

using namespace std::chrono_literals;
using testing::FakeTransport;

// A complete token answer as JSON text. The lifetime is relative, so the expiry depends on the
// virtual time at which the client reads it.
std::string tokenAnswer(const std::string& access, const std::string& refresh, int expiresIn) {
  return nlohmann::json{{"access_token", access},
                        {"refresh_token", refresh},
                        {"token_type", "bearer"},
                        {"expires_in", expiresIn},
                        {"user",
                         {{"id", "u-1"},
                          {"email", "coach@example.com"},
                          {"created_at", "2024-01-01T00:00:00Z"},
                          {"last_sign_in_at", "2024-01-01T00:05:00Z"}}}}
      .dump();
}

class AuthClientTest : public ::testing::Test {
 protected:
  // The storage is handed over even when the options turn persistence off, so a test can prove
  // that such a client leaves it untouched.
  std::unique_ptr<AuthClient> makeClient(AuthOptions options = {}) {
    return std::make_unique<AuthClient>(http_, settings_,
                                        std::make_unique<MemorySessionStorage>(stored_), options);
  }
  template <class T>
  T run(async::Task<T> task) {
    return async::blockOn(std::move(task));
  }
  // Counts the recorded requests whose URL contains the fragment, whatever their method or
  // outcome.
  int requestsTo(const std::string& fragment) const {
    return static_cast<int>(std::count_if(
        http_.requests.begin(), http_.requests.end(),
        [&](const HttpRequest& r) { return r.url.find(fragment) != std::string::npos; }));
  }

  // Declared before the scheduler scope that refers to it, so it is also destroyed after it.
  async::VirtualClock clock_;
  async::ScopedScheduler use_{clock_};
  // Declared before the sink, whose callback writes into it, so it outlives the sink.
  std::vector<std::string> logLines_;
  log::ScopedSink sink_{
      [this](log::Level, std::string_view line) { logLines_.emplace_back(line); }};
  BackendSettings settings_{"http://backend", "anon-key"};
  FakeTransport http_{"http://backend"};
  // Shared by the clients' storages, so the entry survives a client being destroyed. The inner
  // optional is empty while nothing is stored.
  std::shared_ptr<std::optional<std::string>> stored_ =
      std::make_shared<std::optional<std::string>>();
};

TEST_F(AuthClientTest, PasswordSignInStoresTheSessionWhichSurvivesARestart) {
  http_.on("POST", "/auth/v1/token?grant_type=password",
           FakeTransport::json(200, tokenAnswer("access-1", "refresh-1", 3600)));
  auto client = makeClient();
  std::vector<AuthEvent> events;
  auto subscription = client->onAuthStateChange(
      [&](AuthEvent event, const std::optional<Session>&) { events.push_back(event); });
  // Nobody is signed in, so the anon key comes back. The call also performs the restore, here from
  // an empty storage.
  EXPECT_EQ(run(client->bearerToken()), "anon-key");
  const auto signedIn = run(client->signInWithPassword("coach@example.com", "secret-pw"));
  ASSERT_TRUE(signedIn.ok());
  EXPECT_EQ(events, std::vector<AuthEvent>{AuthEvent::SignedIn});
  EXPECT_EQ(run(client->bearerToken()), "access-1");
  client.reset();

  // The restored token still has its full hour, so the second client must get its session without
  // sending any request.
  const auto sent = http_.requests.size();
  auto restarted = makeClient();
  const auto restored = run(restarted->getSession());
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->user.id, "u-1");
  EXPECT_EQ(restored->user.lastSignInAt, "2024-01-01T00:05:00Z");
  EXPECT_EQ(http_.requests.size(), sent);
}

TEST_F(AuthClientTest, SignUpSignsInOnlyWhenTheServerAnswersWithASession) {
  // The answer holds a user but no tokens, as from a server that first wants the address
  // confirmed.
  http_.on("POST", "/auth/v1/signup",
           FakeTransport::json(200, R"({"id":"u-2","email":"new@example.com"})"));
  auto client = makeClient();
  nlohmann::json metadata = {{"full_name", "New Coach"}, {"role", "trainer"}};
  // A Status without a value means success.
  EXPECT_FALSE(run(client->signUp("new@example.com", "long-enough", metadata)).has_value());
  EXPECT_FALSE(client->currentSession().has_value());
  EXPECT_EQ(nlohmann::json::parse(*http_.requests.back().body)["data"], metadata);

  // Scripting the same route again replaces the earlier answer.
  http_.on("POST", "/auth/v1/signup",
           FakeTransport::json(200, tokenAnswer("access-new", "refresh-new", 3600)));
  std::vector<AuthEvent> events;
  auto subscription = client->onAuthStateChange(
      [&](AuthEvent event, const std::optional<Session>&) { events.push_back(event); });
  EXPECT_FALSE(run(client->signUp("new@example.com", "long-enough", metadata)).has_value());
  EXPECT_EQ(events, std::vector<AuthEvent>{AuthEvent::SignedIn});
  EXPECT_EQ(run(client->bearerToken()), "access-new");
}

TEST_F(AuthClientTest, RefusedCredentialsComeBackAsAnAuthApiError) {
  http_.on(
      "POST", "/auth/v1/token",
      FakeTransport::json(
          400,
          R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})"));
  auto client = makeClient();
  const auto answer = run(client->signInWithPassword("coach@example.com", "wrong"));
  ASSERT_FALSE(answer.ok());
  // The four checks cover the whole mapping in call(): the message comes from "msg", the code from
  // "error_code" and the status from HTTP.
  EXPECT_EQ(answer.error->name, "AuthApiError");
  EXPECT_EQ(answer.error->status, 400);
  EXPECT_EQ(answer.error->message, "Invalid login credentials");
  EXPECT_EQ(answer.error->code, "invalid_credentials");
  // A refused sign-in must not leave anything behind in the storage.
  EXPECT_FALSE(stored_->has_value());
}

TEST_F(AuthClientTest, TheTokenIsRefreshedAMinuteBeforeItExpires) {
  http_.on("POST", "/auth/v1/token?grant_type=password",
           FakeTransport::json(200, tokenAnswer("access-1", "refresh-1", 3600)));
  http_.on("POST", "/auth/v1/token?grant_type=refresh_token",
           FakeTransport::json(200, tokenAnswer("access-2", "refresh-2", 3600)));
  auto client = makeClient();
  std::vector<AuthEvent> events;
  auto subscription = client->onAuthStateChange(
      [&](AuthEvent event, const std::optional<Session>&) { events.push_back(event); });
  (void)run(client->signInWithPassword("coach@example.com", "pw"));
  // The token lives 3600 s and is due 60 s earlier, at 3540 s. One second before that nothing may
  // have been sent.
  clock_.advance(3539s);
  EXPECT_EQ(requestsTo("refresh_token"), 0);
  clock_.advance(1s);
  EXPECT_EQ(requestsTo("refresh_token"), 1);
  const auto& refresh = http_.requests.back();
  // The body must carry the token from the sign-in, and the last check below that its replacement
  // was stored.
  EXPECT_EQ(nlohmann::json::parse(*refresh.body)["refresh_token"], "refresh-1");
  EXPECT_EQ(events.back(), AuthEvent::TokenRefreshed);
  EXPECT_EQ(run(client->bearerToken()), "access-2");
  EXPECT_NE(stored_->value().find("refresh-2"), std::string::npos);
}

TEST_F(AuthClientTest, ARequestWaitingDuringARefreshKeepsItsTokenAndLaterOnesGetTheNewOne) {
  http_.on("POST", "/auth/v1/token?grant_type=password",
           FakeTransport::json(200, tokenAnswer("access-1", "refresh-1", 90)));
  // The refresh takes a while; callers needing a token meanwhile share it.
  http_.on("POST", "/auth/v1/token?grant_type=refresh_token",
           FakeTransport::json(200, tokenAnswer("access-2", "refresh-2", 3600)), 2s);
  // The automatic refresh is off, so the timer cannot interfere and only the calls to bearerToken
  // can start a refresh.
  auto client = makeClient(AuthOptions{true, false});
  (void)run(client->signInWithPassword("coach@example.com", "pw"));
  const std::string waitingToken = run(client->bearerToken());  // taken before expiry
  // 90 s minus 61 s leaves 29 s, just inside the margin of 30 s.
  clock_.advance(61s);                                          // now within 30 s of expiry
  // Both calls are started before either can finish, because the scripted refresh answer takes 2
  // s.
  auto first = async::share(client->bearerToken());
  auto second = async::share(client->bearerToken());
  clock_.advance(2s);
  ASSERT_TRUE(first.settled() && second.settled());
  EXPECT_EQ(waitingToken, "access-1");
  EXPECT_EQ(first.result(), "access-2");
  EXPECT_EQ(second.result(), "access-2");
  // Two waiting callers but a single request: the second joined the refresh of the first.
  EXPECT_EQ(requestsTo("refresh_token"), 1);
}

TEST_F(AuthClientTest, ARefusedRefreshEndsTheSessionAndNoAnswerKeepsIt) {
  http_.on("POST", "/auth/v1/token?grant_type=password",
           FakeTransport::json(200, tokenAnswer("access-1", "refresh-1", 3600)));
  http_.failWithoutAnswer("POST", "/auth/v1/token?grant_type=refresh_token");
  auto client = makeClient();
  (void)run(client->signInWithPassword("coach@example.com", "pw"));
  // This is the moment the timer fires. The request gets no answer, so the session must remain.
  clock_.advance(3540s);
  EXPECT_TRUE(client->currentSession().has_value());
  EXPECT_EQ(requestsTo("refresh_token"), 1);
  // The retry delay is 30 s, which makes this the second attempt, at 3570 s.
  clock_.advance(30s);  // tried again
  EXPECT_EQ(requestsTo("refresh_token"), 2);

  http_.on("POST", "/auth/v1/token?grant_type=refresh_token",
           FakeTransport::json(
               400, R"({"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token"})"));
  // Subscribed only now, so the sign-in is not among the recorded events.
  std::vector<AuthEvent> events;
  auto subscription = client->onAuthStateChange(
      [&](AuthEvent event, const std::optional<Session>&) { events.push_back(event); });
  // The third attempt, at 3600 s, is refused with a 400. Unlike the two before, it ends the
  // session and clears the storage.
  clock_.advance(30s);
  EXPECT_FALSE(client->currentSession().has_value());
  EXPECT_EQ(events, std::vector<AuthEvent>{AuthEvent::SignedOut});
  EXPECT_FALSE(stored_->has_value());
}

// Two windows share the stored session. The first refreshes; the second's copy
// still holds the refresh token the server has now used up. Its refusal must
// not sign the trainer out of both windows: the stored session is newer.
TEST_F(AuthClientTest, AWindowWhoseRefreshTokenWasUsedElsewhereTakesTheStoredSession) {
  http_.on("POST", "/auth/v1/token?grant_type=password",
           FakeTransport::json(200, tokenAnswer("access-1", "refresh-1", 3600)));
  auto main = makeClient();
  (void)run(main->signInWithPassword("coach@example.com", "pw"));
  // Stands for the second window: its own client and memory, but the same stored entry.
  auto clientWindow = makeClient();
  // Makes it restore access-1 and refresh-1 before the first window renews them.
  EXPECT_EQ(run(clientWindow->bearerToken()), "access-1");

  http_.on("POST", "/auth/v1/token?grant_type=refresh_token",
           FakeTransport::json(200, tokenAnswer("access-2", "refresh-2", 3600)));
  ASSERT_TRUE(run(main->refreshSession()).ok());
  // From here on the server refuses any refresh, as it would for a token already used.
  http_.on(
      "POST", "/auth/v1/token?grant_type=refresh_token",
      FakeTransport::json(
          400, R"({"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token"})"));
  // Sends refresh-1 and gets a 400. The storage holds refresh-2, which differs, so that session is
  // taken and the call succeeds.
  const auto taken = run(clientWindow->refreshSession());
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken.data->accessToken, "access-2");
  EXPECT_EQ(run(clientWindow->bearerToken()), "access-2");
  // The entry must still be there: clearing it would have signed out the first window at its next
  // start.
  ASSERT_TRUE(stored_->has_value());
  EXPECT_NE(stored_->value().find("refresh-2"), std::string::npos);
  EXPECT_TRUE(main->currentSession().has_value());
}

TEST_F(AuthClientTest, SignOutEndsEverySessionButKeepsItWhenTheServerCannotBeReached) {
  http_.on("POST", "/auth/v1/token?grant_type=password",
           FakeTransport::json(200, tokenAnswer("access-1", "refresh-1", 3600)));
  http_.failWithoutAnswer("POST", "/auth/v1/logout");
  auto client = makeClient();
  (void)run(client->signInWithPassword("coach@example.com", "pw"));
  // A value here is an error. The logout got no answer, so the user stays signed in and can try
  // again.
  EXPECT_TRUE(run(client->signOut()).has_value());
  EXPECT_TRUE(client->currentSession().has_value());

  // An empty 204 body has to pass as success although it is not JSON.
  http_.on("POST", "/auth/v1/logout", FakeTransport::json(204, ""));
  EXPECT_FALSE(run(client->signOut()).has_value());
  // Global is the default scope, and the request must carry the user's token, not the anon key.
  EXPECT_EQ(http_.requests.back().url, "http://backend/auth/v1/logout?scope=global");
  EXPECT_EQ(FakeTransport::bearerOf(http_.requests.back()), "Bearer access-1");
  EXPECT_FALSE(client->currentSession().has_value());
  EXPECT_FALSE(stored_->has_value());
  EXPECT_EQ(run(client->bearerToken()), "anon-key");
}

// A storage whose entry cannot be removed (a locked keyring).
class StickyStorage final : public SessionStorage {
 public:
  async::Task<std::optional<std::string>> load() override { co_return value; }
  // Saving works as usual, so the sign-in succeeds and there is an entry to be left behind.
  async::Task<void> save(std::string saved) override {
    value = std::move(saved);
    co_return;
  }
  // Reports failure and keeps the value, which removeSession turns into storedSessionLeft.
  async::Task<bool> clear() override { co_return false; }
  std::optional<std::string> value;
};

TEST_F(AuthClientTest, ASignOutWhoseStoredSessionCannotBeRemovedSaysSo) {
  http_.on("POST", "/auth/v1/token?grant_type=password",
           FakeTransport::json(200, tokenAnswer("access-1", "refresh-1", 3600)));
  http_.on("POST", "/auth/v1/logout", FakeTransport::json(204, ""));
  // Signs in and out with the given storage and returns the flag, so that both kinds of storage
  // run through the same steps.
  const auto signOutWith = [&](std::unique_ptr<SessionStorage> storage) {
    AuthClient client(http_, settings_, std::move(storage), {});
    (void)run(client.signInWithPassword("coach@example.com", "pw"));
    // The flag speaks only of removals, so it is still false after a sign-in.
    EXPECT_FALSE(client.storedSessionLeft());
    EXPECT_FALSE(run(client.signOut()).has_value());
    EXPECT_FALSE(client.currentSession().has_value()) << "the session ends here all the same";
    return client.storedSessionLeft();
  };
  EXPECT_TRUE(signOutWith(std::make_unique<StickyStorage>()));
  // The contrast case: a storage that can be cleared leaves the flag unset.
  EXPECT_FALSE(signOutWith(std::make_unique<MemorySessionStorage>(stored_)));
}

TEST_F(AuthClientTest, DiscardingTheSessionForgetsItHereWithoutAskingTheServer) {
  http_.on("POST", "/auth/v1/token?grant_type=password",
           FakeTransport::json(200, tokenAnswer("access-1", "refresh-1", 3600)));
  auto client = makeClient();
  (void)run(client->signInWithPassword("coach@example.com", "pw"));
  std::vector<AuthEvent> events;
  auto subscription = client->onAuthStateChange(
      [&](AuthEvent event, const std::optional<Session>&) { events.push_back(event); });
  // Taken after the sign-in, so any logout request would show up as a difference.
  const auto sent = http_.requests.size();

  run(client->discardSession());
  EXPECT_EQ(http_.requests.size(), sent);
  EXPECT_FALSE(client->currentSession().has_value());
  EXPECT_FALSE(stored_->has_value());
  EXPECT_EQ(events, std::vector<AuthEvent>{AuthEvent::SignedOut});
  // A new client on the same storage finds nothing, so the session is gone for the next start too.
  EXPECT_FALSE(run(makeClient()->getSession()).has_value());
}

TEST_F(AuthClientTest, PkceExchangeSendsTheVerifierWhoseChallengeWentOut) {
  http_.on("POST", "/auth/v1/token?grant_type=pkce",
           FakeTransport::json(200, tokenAnswer("access-9", "refresh-9", 3600)));
  // Neither persistence nor automatic refresh: the settings of a client that serves one sign-in
  // attempt.
  auto signInClient = makeClient(AuthOptions{false, false});
  // No verifier exists before signInWithOAuth, so the exchange fails whatever the code is.
  EXPECT_FALSE(run(signInClient->exchangeCodeForSession("code")).ok());
  const auto url = run(signInClient->signInWithOAuth(
      "google", "com.brindlework.tervala.kovra.desktop://auth/callback"));
  ASSERT_TRUE(url.ok());
  // The "://" and the slash after the host part must be escaped as %3A%2F%2F and %2F, or the
  // redirect address could not stand as a query value.
  EXPECT_TRUE(
      url.data->starts_with("http://backend/auth/v1/authorize?provider=google&redirect_to="
                            "com.brindlework.tervala.kovra.desktop%3A%2F%2Fauth%2Fcallback"));
  const auto exchanged = run(signInClient->exchangeCodeForSession("the-code"));
  ASSERT_TRUE(exchanged.ok());
  const auto body = nlohmann::json::parse(*http_.requests.back().body);
  EXPECT_EQ(body["auth_code"], "the-code");
  // "code_challenge=" has 15 characters. The challenge has 43, the length of a 32-byte SHA-256
  // hash in base64url without padding.
  const std::string challenge = url.data->substr(url.data->find("code_challenge=") + 15, 43);
  // Hashing the verifier from the exchange again must give the challenge in the address, which
  // shows both come from one pair.
  EXPECT_EQ(pkceChallenge(body["code_verifier"]), challenge);
  // Nothing was persisted by the sign-in client.
  EXPECT_FALSE(stored_->has_value());
}

TEST_F(AuthClientTest, AnswersThatAreNotSessionsAreErrors) {
  // Three kinds of bad answer under status 200: text that call() cannot parse, an object lacking
  // most of a session, and JSON that is not an object.
  for (const char* body : {"not json", R"({"access_token":"a"})", "[]"}) {
    http_.on("POST", "/auth/v1/token", FakeTransport::json(200, body));
    // A new client each time, so that no state carries over from the body before.
    auto client = makeClient();
    EXPECT_FALSE(run(client->signInWithPassword("a@b.c", "pw")).ok()) << body;
    EXPECT_FALSE(client->currentSession().has_value()) << body;
  }
}

// Expiry claims beyond 64 bits, or at the far end of them, used to overflow.
TEST_F(AuthClientTest, AGivenTokenWithAnExpiryOutOfRangeIsRefusedOrRefreshed) {
  auto client = makeClient();
  // {"exp":1e300}
  const Status huge = run(client->setSession("h.eyJleHAiOjFlMzAwfQ.s", "r-1"));
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge->message, "Invalid access token");
  // The expiry is read locally, so the refusal comes before any request.
  EXPECT_TRUE(http_.requests.empty());

  // {"exp":-9223372036854775808}: long expired, so the refresh token is tried.
  const Status ancient =
      run(client->setSession("h.eyJleHAiOi05MjIzMzcyMDM2ODU0Nzc1ODA4fQ.s", "r-1"));
  EXPECT_FALSE(ancient.ok());
  // An expiry in the past takes the refresh path, so one refresh is sent and /user is never asked.
  // No answer was scripted for it, hence the failure above.
  EXPECT_EQ(requestsTo("grant_type=refresh_token"), 1);
  EXPECT_EQ(requestsTo("/auth/v1/user"), 0);
}

TEST_F(AuthClientTest, NoTokenEverReachesTheLog) {
  // With a lifetime of 100 s the refresh is due 40 s after the sign-in.
  http_.on("POST", "/auth/v1/token?grant_type=password",
           FakeTransport::json(200, tokenAnswer("access-secret", "refresh-secret", 100)));
  // The server's own message repeats the token, so logging the error text of a failed refresh
  // would give it away.
  http_.on("POST", "/auth/v1/token?grant_type=refresh_token",
           FakeTransport::json(401, R"({"msg":"bad refresh-secret"})"));
  auto client = makeClient();
  // Throws on each event so that the client has something to log; the events it fails on are those
  // that carry the session.
  auto throwing = client->onAuthStateChange([](AuthEvent, const std::optional<Session>&) {
    throw std::runtime_error("listener failed");
  });
  (void)run(client->signInWithPassword("coach@example.com", "pw"));
  // Passes the refresh at 40 s, which is refused and ends the session, so that path is covered as
  // well.
  clock_.advance(200s);
  // Without this check an empty log would let the loop below pass without testing anything.
  ASSERT_FALSE(logLines_.empty());
  for (const auto& line : logLines_) {
    EXPECT_EQ(line.find("access-secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("refresh-secret"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kovra::backend
