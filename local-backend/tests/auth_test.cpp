/*
 * Exercises sign-in, sign-up, token refresh, sign-out, password change and the OAuth consent flow
 * through the backend's HTTP endpoints. Tests that change an account's password or need a new
 * profile use uniqueEmail(), so they do not disturb the fixed trainer accounts that other tests
 * sign in with. Tokens taken from one reply are passed to the next request, which is how a test
 * shows that a session is still valid, has ended or was replaced.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "local-backend/auth/jwt.h"
#include "local-backend/common/random_token.h"
#include "local-backend/http/http_types.h"
#include "local-backend/tests/test_backend.h"

namespace kovra::localbackend::testing {
namespace {

// A PKCE verifier and its S256 challenge.
struct Pkce {
  std::string verifier = randomBase64Url(48);
  // Member initialisers run in declaration order, so `verifier` must stay above `challenge`, which
  // is hashed from it. Each new Pkce therefore has its own matching pair.
  std::string challenge = base64UrlEncode(sha256(verifier));
};

// Returns the first value for `name`, or "" both when the URL has no query and when the parameter
// is absent. A test comparing with a nonempty value fails in either case.
std::string queryValue(const std::string& url, const std::string& name) {
  const auto question = url.find('?');
  if (question == std::string::npos)
    return "";
  for (const auto& [key, value] : parseQueryString(url.substr(question + 1))) {
    if (key == name)
      return value;
  }
  return "";
}

TEST(LocalBackendAuth, PasswordSignInGivesAnAccessTokenForTheUser) {
  BackendClient client;
  const Session session = client.signIn(kTrainerEmail);
  ASSERT_FALSE(session.accessToken.empty());

  // Checking the token with the instance's own secret covers the signature as well as the claims,
  // which a plain decode would not.
  const JwtCheck check =
      verifyJwt(session.accessToken, TestInstance::get().jwtSecret, std::time(nullptr));
  ASSERT_TRUE(check.claims);
  EXPECT_EQ((*check.claims)["sub"], kTrainerId);
  EXPECT_EQ((*check.claims)["role"], "authenticated");
  EXPECT_GT((*check.claims)["exp"].get<long long>(), std::time(nullptr));

  const Reply user = client.get("/auth/v1/user", session.accessToken);
  ASSERT_EQ(user.status, 200) << user.body;
  EXPECT_EQ(user.json()["email"], kTrainerEmail);
  // Signing in must itself have stamped the user record, since the token used here came from that
  // sign-in.
  EXPECT_FALSE(user.json()["last_sign_in_at"].is_null());
}

TEST(LocalBackendAuth, AWrongPasswordAndAnUnknownAddressGetTheSameRefusal) {
  BackendClient client;
  // Status, code and message must agree for both cases, so that the answer does not tell a caller
  // whether an address has an account.
  for (const auto& [email, password] : {std::pair{kTrainerEmail, "not-the-password"},
                                        std::pair{"nobody@demo.kovra.test", "whatever1"}}) {
    const Reply reply = client.post("/auth/v1/token?grant_type=password",
                                    {{"email", email}, {"password", password}});
    EXPECT_EQ(reply.status, 400) << email;
    EXPECT_EQ(reply.json()["error_code"], "invalid_credentials") << email;
    EXPECT_EQ(reply.json()["msg"], "Invalid login credentials") << email;
  }
}

TEST(LocalBackendAuth, SignUpStoresTheMetadataInTheNewProfile) {
  BackendClient client;
  const std::string email = uniqueEmail("signup");
  const Reply reply = client.post("/auth/v1/signup",
                                  {{"email", email},
                                   {"password", "long-enough-1"},
                                   {"data", {{"full_name", "Nora Quist"}, {"role", "trainer"}}}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  const std::string token = reply.json()["access_token"];
  // The query has no filter on the user, so the single row expected below also shows that the
  // token sees just its own profile.
  const Reply profile =
      client.get("/rest/v1/profiles?select=full_name,role,role_confirmed,email", token);
  ASSERT_EQ(profile.status, 200) << profile.body;
  ASSERT_EQ(profile.json().size(), 1u);
  EXPECT_EQ(profile.json()[0]["full_name"], "Nora Quist");
  EXPECT_EQ(profile.json()[0]["role"], "trainer");
  // A role given at sign-up counts as confirmed. The consent-page test covers the opposite case,
  // where no role was given.
  EXPECT_EQ(profile.json()[0]["role_confirmed"], true);

  // The same address again is refused with 422, the status that the five-character password below
  // also gets; error_code tells the two apart.
  const Reply again =
      client.post("/auth/v1/signup", {{"email", email}, {"password", "long-enough-1"}});
  EXPECT_EQ(again.status, 422);
  EXPECT_EQ(again.json()["error_code"], "user_already_exists");
  const Reply weak =
      client.post("/auth/v1/signup", {{"email", uniqueEmail("weak")}, {"password", "12345"}});
  EXPECT_EQ(weak.status, 422);
  EXPECT_EQ(weak.json()["error_code"], "weak_password");
}

TEST(LocalBackendAuth, RefreshHandsOutNewTokensAndRefusesUnknownOnes) {
  BackendClient client;
  const Session session = client.signIn(kTrainerEmail);
  const Reply refreshed = client.post("/auth/v1/token?grant_type=refresh_token",
                                      {{"refresh_token", session.refreshToken}});
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  // A refresh must issue a different refresh token, not just a new access token.
  EXPECT_NE(refreshed.json()["refresh_token"], session.refreshToken);
  EXPECT_EQ(client.get("/auth/v1/user", refreshed.json()["access_token"]).status, 200);

  const Reply unknown =
      client.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "not-a-token"}});
  EXPECT_EQ(unknown.status, 400);
  EXPECT_EQ(unknown.json()["error_code"], "refresh_token_not_found");
}

TEST(LocalBackendAuth, GlobalSignOutEndsEverySessionWhileLocalEndsOnlyItsOwn) {
  BackendClient client;
  // Three sessions of one user are needed: the first is ended locally, the second survives that
  // and then signs out globally, and the third shows that the global sign-out reached a session
  // that did not ask for it.
  const Session first = client.signIn(kOtherTrainerEmail);
  const Session second = client.signIn(kOtherTrainerEmail);
  const Session third = client.signIn(kOtherTrainerEmail);

  ASSERT_EQ(client.post("/auth/v1/logout?scope=local", nlohmann::json::object(), first.accessToken)
                .status,
            204);
  // The token was issued moments ago, so the refusal has to come from looking up its session and
  // not from its expiry.
  EXPECT_EQ(client.get("/auth/v1/user", first.accessToken).json()["error_code"],
            "session_not_found");
  EXPECT_EQ(client.get("/auth/v1/user", second.accessToken).status, 200);

  // Leaving out the scope means a global sign-out.
  ASSERT_EQ(client.post("/auth/v1/logout", nlohmann::json::object(), second.accessToken).status,
            204);
  EXPECT_EQ(client.get("/auth/v1/user", third.accessToken).status, 403);
  // The refresh token must stop working too; otherwise the ended session could obtain a new access
  // token.
  EXPECT_EQ(
      client
          .post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", third.refreshToken}})
          .status,
      400);
}

TEST(LocalBackendAuth, UpdatingThePasswordLetsTheNewOneSignIn) {
  BackendClient client;
  const std::string email = uniqueEmail("password");
  ASSERT_EQ(
      client.post("/auth/v1/signup", {{"email", email}, {"password", "first-password"}}).status,
      200);
  const Session session = client.signIn(email, "first-password");
  const Reply update = client.request("PUT", "/auth/v1/user", R"({"password":"second-password"})",
                                      {{"Authorization", "Bearer " + session.accessToken}});
  ASSERT_EQ(update.status, 200) << update.body;
  // The old password has to fail as well, because a successful sign-in with the new one alone
  // would not show that the old one was replaced.
  EXPECT_EQ(client
                .post("/auth/v1/token?grant_type=password",
                      {{"email", email}, {"password", "first-password"}})
                .status,
            400);
  EXPECT_FALSE(client.signIn(email, "second-password").accessToken.empty());
}

// Follows the flow in order: authorize redirects to the consent page, the decision redirects to
// the callback with a code, and the code plus the verifier is exchanged for a session. The steps
// before the exchange send an empty apikey and must still be answered.
TEST(LocalBackendAuth, PkceRoundTripThroughTheConsentPageYieldsASession) {
  BackendClient client;
  const Pkce pkce;
  const std::string callback = "com.brindlework.tervala.kovra.desktop://auth/callback";
  const Reply authorize =
      client.request("GET",
                     "/auth/v1/authorize?provider=google&redirect_to=" + percentEncode(callback) +
                         "&code_challenge=" + pkce.challenge + "&code_challenge_method=s256",
                     "", {{"apikey", ""}});
  ASSERT_EQ(authorize.status, 302) << authorize.body;
  const std::string consentUrl = authorize.header("location").value_or("");
  const Reply page = client.request("GET", consentUrl, "", {{"apikey", ""}});
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Sign in with Google"), std::string::npos);

  const std::string email = uniqueEmail("oauth");
  const Reply decision = client.request(
      "POST", "/auth/v1/local-consent",
      "flow=" + queryValue(consentUrl, "flow") + "&decision=allow&email=" + percentEncode(email) +
          "&full_name=" + percentEncode("Olive Auth"),
      {{"apikey", ""}, {"content-type", "application/x-www-form-urlencoded"}});
  ASSERT_EQ(decision.status, 303) << decision.body;
  const std::string returned = decision.header("location").value_or("");
  // rfind() with position 0 is a prefix test, so the code must be the first parameter straight
  // after the callback address.
  ASSERT_EQ(returned.rfind(callback + "?code=", 0), 0u) << returned;
  const std::string code = queryValue(returned, "code");

  // A fresh Pkce supplies a verifier that does not fit the challenge. This failed attempt must not
  // use up the code, as the exchange that follows sends the same one and succeeds.
  const Reply wrongVerifier = client.post(
      "/auth/v1/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", Pkce().verifier}});
  EXPECT_EQ(wrongVerifier.status, 403);
  const Reply exchange = client.post("/auth/v1/token?grant_type=pkce",
                                     {{"auth_code", code}, {"code_verifier", pkce.verifier}});
  ASSERT_EQ(exchange.status, 200) << exchange.body;
  EXPECT_EQ(exchange.json()["user"]["email"], email);
  const std::string token = exchange.json()["access_token"];
  // This Accept type asks for a single JSON object instead of an array, hence the fields are read
  // without [0].
  const Reply profile = client.get("/rest/v1/profiles?select=role_confirmed,full_name", token,
                                   {{"Accept", "application/vnd.pgrst.object+json"}});
  // The consent form sends an address and a name but no role, so the role is still unconfirmed.
  EXPECT_EQ(profile.json()["role_confirmed"], false);
  EXPECT_EQ(profile.json()["full_name"], "Olive Auth");

  // The verifier is right this time, so the 404 comes from the code having been spent.
  const Reply reused = client.post("/auth/v1/token?grant_type=pkce",
                                   {{"auth_code", code}, {"code_verifier", pkce.verifier}});
  EXPECT_EQ(reused.status, 404);
}

TEST(LocalBackendAuth, DecliningOnTheConsentPageReturnsAnErrorToTheCallback) {
  BackendClient client;
  const Pkce pkce;
  const Reply authorize =
      client.request("GET",
                     "/auth/v1/authorize?provider=apple&redirect_to=" +
                         percentEncode("com.brindlework.tervala.kovra.desktop://auth/callback") +
                         "&code_challenge=" + pkce.challenge + "&code_challenge_method=S256",
                     "", {{"apikey", ""}});
  const std::string consentUrl = authorize.header("location").value_or("");
  const Reply decision = client.request(
      "POST", "/auth/v1/local-consent", "flow=" + queryValue(consentUrl, "flow") + "&decision=deny",
      {{"apikey", ""}, {"content-type", "application/x-www-form-urlencoded"}});
  ASSERT_EQ(decision.status, 303);
  // A refusal still redirects to the callback, with the outcome in the `error` parameter and no
  // session.
  EXPECT_EQ(queryValue(decision.header("location").value_or(""), "error"), "access_denied");
}

TEST(LocalBackendAuth, AuthorizeRefusesUnknownProvidersAndMissingChallenges) {
  BackendClient client;
  const Pkce pkce;
  // The challenge is valid here, so the provider is the one thing wrong. The second request
  // reverses this, with a known provider and no challenge.
  EXPECT_EQ(client
                .get("/auth/v1/authorize?provider=github&code_challenge=" + pkce.challenge +
                     "&code_challenge_method=s256")
                .status,
            400);
  EXPECT_EQ(client.get("/auth/v1/authorize?provider=google").status, 400);
}

}  // namespace
}  // namespace kovra::localbackend::testing
