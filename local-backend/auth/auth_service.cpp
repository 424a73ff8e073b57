/*
 * Answers the auth endpoints: sign-up, sign-in, token refresh, code exchange, the caller's own
 * account, logout and password recovery. handle picks the method by path and verb. The three
 * grants and signUp all end in issueSession, which writes the session and refresh token rows
 * inside the caller's transaction, so the caller must commit before it hands out the tokens.
 * Endpoints for a signed-in user go through signedInCaller first. The session row ties these
 * together: logout deletes it, while refreshGrant and user look for it.
 */
#include "local-backend/auth/auth_service.h"

#include <variant>

#include "base/log/log.h"
#include "local-backend/auth/auth_fields.h"
#include "local-backend/auth/jwt.h"
#include "local-backend/auth/password_hash.h"
#include "local-backend/common/random_token.h"
#include "local-backend/db/role_transaction.h"

namespace kovra::localbackend {
namespace {

constexpr std::size_t kMinimumPasswordLength = 6;
// A refresh token used twice within this window (two windows refreshing at
// once) still yields a session instead of signing the user out.
constexpr int kRefreshReuseSeconds = 10;
// How long a consent page's code may wait for the exchange.
constexpr int kAuthCodeLifetimeSeconds = 300;

// The hash is made once, on the first call, from a random password that is kept nowhere. Later
// calls reuse it and so add no hashing of their own to the comparison.
const std::string& dummyPasswordHash() {
  // Checked when no account matches, so that a wrong address costs as much
  // time as a wrong password.
  static const std::string hash = hashPassword(randomHex(16));
  return hash;
}

}  // namespace

// consent_ is built from the members, not from the parameter, whose contents have been moved away
// by then. Members are initialised in the order the class declares them, so database_ and
// settings_ must be declared ahead of consent_.
AuthService::AuthService(Database& database, const IdentityVerifier& verifier,
                         AuthSettings settings)
    : database_(database),
      verifier_(verifier),
      settings_(std::move(settings)),
      consent_(database_, settings_) {}

// `path` is matched whole and together with the verb, so GET on "token" ends in the same 404 as an
// unknown path. Only DbError is turned into an answer here; other exceptions reach the caller.
HttpResponse AuthService::handle(const HttpRequest& request, std::string_view path) {
  try {
    const std::string& method = request.method;
    if (path == "token" && method == "POST")
      return token(request);
    if (path == "signup" && method == "POST")
      return signUp(request);
    if (path == "user" && method == "GET")
      return user(request);
    if (path == "user" && method == "PUT")
      return updateUser(request);
    if (path == "logout" && method == "POST")
      return logout(request);
    if (path == "recover" && method == "POST")
      return recover(request);
    if (path == "authorize" && method == "GET")
      return consent_.authorize(request);
    if (path == "local-consent" && method == "GET")
      return consent_.page(request);
    if (path == "local-consent" && method == "POST")
      return consent_.decision(request);
    // "mailer_autoconfirm" matches signUp, which sets email_confirmed_at on insert and returns a
    // session at once.
    if (path == "settings" && method == "GET") {
      return HttpResponse::json(200,
                                {{"external", {{"apple", true}, {"google", true}, {"email", true}}},
                                 {"disable_signup", false},
                                 {"mailer_autoconfirm", true},
                                 {"phone_autoconfirm", false}});
    }
    if (path == "health" && method == "GET") {
      return HttpResponse::json(200, {{"name", "GoTrue"},
                                      {"version", "kovra-local"},
                                      {"description", "the local backend's auth service"}});
    }
    return authError(404, "not_found", "Not Found");
  } catch (const DbError& error) {
    log::error(std::string("[local-backend] auth request failed: ") + error.what());
    // rfind from position 0 tests for a prefix. SQLSTATE class 08 covers connection failures, so
    // "08006" gives 503, while "23505", a unique violation, gives 500. The database's own message
    // goes to the log and not to the client.
    return authError(error.fields().code.rfind("08", 0) == 0 ? 503 : 500, "unexpected_failure",
                     "The auth service could not complete the request");
  }
}

HttpResponse AuthService::token(const HttpRequest& request) {
  auto body = objectBody(request);
  if (auto* refusal = std::get_if<HttpResponse>(&body))
    return *refusal;
  const auto& fields = std::get<nlohmann::json>(body);
  const std::string grant = request.queryValue("grant_type").value_or("");
  if (grant == "password")
    return passwordGrant(fields);
  if (grant == "refresh_token")
    return refreshGrant(fields);
  if (grant == "pkce")
    return pkceGrant(fields);
  return authError(400, "validation_failed", "unsupported_grant_type");
}

// Without `sessionId` a new session row is made; with one, as on refresh, that session goes on and
// gains another refresh token. This neither opens nor commits a transaction, so the returned
// tokens have no rows behind them until the caller commits.
nlohmann::json AuthService::issueSession(RoleTransaction& transaction, const std::string& userId,
                                         std::string_view method,
                                         std::optional<std::string> sessionId) {
  if (!sessionId) {
    sessionId = std::string(
        transaction
            .exec("INSERT INTO auth.sessions (user_id, auth_method) VALUES ($1, $2) RETURNING id",
                  {userId, std::string(method)})
            .value(0, 0));
  } else {
    transaction.exec("UPDATE auth.sessions SET refreshed_at = now() WHERE id = $1", {*sessionId});
  }
  const std::string refreshToken = randomBase64Url(32);
  // Only the hash is stored. The token itself leaves in the answer and cannot be read back, so
  // refreshGrant hashes what it receives and searches for that.
  transaction.exec(
      "INSERT INTO auth.refresh_tokens (token_hash, session_id, user_id) VALUES ($1, $2, $3)",
      {sha256Hex(refreshToken), *sessionId, userId});
  // Read in the same transaction, so it sees what the caller has just written, such as the user
  // signUp inserted a moment ago.
  const nlohmann::json user = nlohmann::json::parse(
      transaction.exec("SELECT auth.user_json(u)::text FROM auth.users u WHERE u.id = $1", {userId})
          .value(0, 0));

  // The time comes from the verifier that also checks tokens in signedInCaller. With an issue time
  // of 1000 and a lifetime of 3600 seconds, "exp" is 4600.
  const std::int64_t issuedAt = verifier_.now();
  const std::int64_t expiresAt = issuedAt + settings_.accessTokenSeconds;
  const nlohmann::json claims = {
      {"aud", "authenticated"},
      {"exp", expiresAt},
      {"iat", issuedAt},
      {"iss", settings_.publicUrl + "/auth/v1"},
      {"sub", userId},
      {"email", user.value("email", "")},
      {"phone", ""},
      {"app_metadata", user.value("app_metadata", nlohmann::json::object())},
      {"user_metadata", user.value("user_metadata", nlohmann::json::object())},
      {"role", "authenticated"},
      {"aal", "aal1"},
      {"amr", nlohmann::json::array({{{"method", method}, {"timestamp", issuedAt}}})},
      {"session_id", *sessionId},
      {"is_anonymous", false}};
  return {{"access_token", signJwt(claims, settings_.jwtSecret)},
          {"token_type", "bearer"},
          {"expires_in", settings_.accessTokenSeconds},
          {"expires_at", expiresAt},
          {"refresh_token", refreshToken},
          {"user", user}};
}

HttpResponse AuthService::passwordGrant(const nlohmann::json& body) {
  const std::string email = lowerTrimmed(textField(body, "email"));
  const std::string password = textField(body, "password");
  if (email.empty() || password.empty()) {
    return authError(400, "validation_failed", "missing email or phone");
  }
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  // signUp and updateUser store addresses trimmed and in lower case, so plain equality is enough
  // here.
  auto found = transaction.exec(
      "SELECT id, encrypted_password FROM auth.users WHERE email = $1 FOR UPDATE", {email});
  // An account without a password hash counts as unknown and gets the same answer as a wrong
  // password.
  const bool known = found.rowCount() == 1 && !found.isNull(0, 1);
  // The comparison runs before `known` is acted on, with the dummy hash when there is nothing to
  // compare. Returning early for an unknown address would make that answer faster and show which
  // addresses have accounts.
  const bool matches =
      passwordMatches(known ? std::string(found.value(0, 1)) : dummyPasswordHash(), password);
  if (!known || !matches)
    return authError(400, "invalid_credentials", "Invalid login credentials");
  const std::string userId(found.value(0, 0));
  transaction.exec("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1", {userId});
  nlohmann::json session = issueSession(transaction, userId, "password", std::nullopt);
  transaction.commit();
  return HttpResponse::json(200, session);
}

// Trades a refresh token for a new one in the same session and marks the old one revoked. A token
// first used 4 seconds ago still yields a session; one first used 12 seconds ago is refused.
HttpResponse AuthService::refreshGrant(const nlohmann::json& body) {
  const std::string refreshToken = textField(body, "refresh_token");
  if (refreshToken.empty()) {
    return authError(400, "validation_failed", "Refresh Token is missing");
  }
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  // FOR UPDATE OF rt locks the token row alone, so two refreshes with the same token take turns.
  // The join yields no row once the session is deleted, so after a logout the token is reported as
  // not found.
  auto found = transaction.exec(
      "SELECT rt.id, rt.session_id, rt.user_id, s.auth_method, rt.revoked_at IS NOT NULL, "
      "coalesce(now() - rt.revoked_at < make_interval(secs => $2), false) "
      "FROM auth.refresh_tokens rt JOIN auth.sessions s ON s.id = rt.session_id "
      "WHERE rt.token_hash = $1 FOR UPDATE OF rt",
      {sha256Hex(refreshToken), std::to_string(kRefreshReuseSeconds)});
  if (found.rowCount() != 1) {
    return authError(400, "refresh_token_not_found",
                     "Invalid Refresh Token: Refresh Token Not Found");
  }
  // Booleans arrive as text, "t" for true. For a token not used before, revoked_at is null and so
  // is the interval test, which coalesce turns into false.
  const bool revoked = found.value(0, 4) == "t";
  const bool withinReuse = found.value(0, 5) == "t";
  if (revoked && !withinReuse) {
    return authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
  }
  // coalesce keeps the first revocation time, so reuse does not stretch the window: a token used
  // at second 0 and again at 8 is refused at 12.
  transaction.exec(
      "UPDATE auth.refresh_tokens SET revoked_at = coalesce(revoked_at, now()) WHERE id = $1",
      {std::string(found.value(0, 0))});
  // The stored auth_method is passed on, so the new access token still names how the session
  // began.
  nlohmann::json session = issueSession(transaction, std::string(found.value(0, 2)),
                                        found.value(0, 3), std::string(found.value(0, 1)));
  transaction.commit();
  return HttpResponse::json(200, session);
}

HttpResponse AuthService::pkceGrant(const nlohmann::json& body) {
  const std::string code = textField(body, "auth_code");
  const std::string verifier = textField(body, "code_verifier");
  if (code.empty() || verifier.empty()) {
    return authError(400, "validation_failed",
                     "invalid request: both auth code and code verifier should be non-empty");
  }
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  // The code is searched by its hash, and the lock makes two exchanges of one code take turns.
  auto found = transaction.exec(
      "SELECT id, user_id, code_challenge, code_challenge_method, "
      "now() - auth_code_issued_at > make_interval(secs => $2) "
      "FROM auth.flow_state WHERE auth_code_hash = $1 FOR UPDATE",
      {sha256Hex(code), std::to_string(kAuthCodeLifetimeSeconds)});
  if (found.rowCount() != 1) {
    return authError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
  }
  const std::string flowId(found.value(0, 0));
  // At exactly 300 seconds the code still works; at 301 it has expired. This path returns early,
  // so the delete needs a commit of its own.
  if (found.value(0, 4) == "t") {
    transaction.exec("DELETE FROM auth.flow_state WHERE id = $1", {flowId});
    transaction.commit();
    return authError(403, "flow_state_expired", "invalid flow state, flow state has expired");
  }
  const std::string challenge(found.value(0, 2));
  // For "s256" the stored challenge is the base64url form of the verifier's SHA-256, so the same
  // steps are repeated here. For another method the verifier itself is compared.
  const std::string computed =
      found.value(0, 3) == "s256" ? base64UrlEncode(sha256(verifier)) : verifier;
  if (!secretsEqual(computed, challenge)) {
    return authError(403, "bad_code_verifier",
                     "code challenge does not match previously saved code verifier");
  }
  const std::string userId(found.value(0, 1));
  // Deleting the row in the transaction that creates the session makes the code good for one
  // session: both take effect together or not at all.
  transaction.exec("DELETE FROM auth.flow_state WHERE id = $1", {flowId});
  transaction.exec("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1", {userId});
  nlohmann::json session = issueSession(transaction, userId, "oauth", std::nullopt);
  transaction.commit();
  return HttpResponse::json(200, session);
}

HttpResponse AuthService::signUp(const HttpRequest& request) {
  auto parsed = objectBody(request);
  if (auto* refusal = std::get_if<HttpResponse>(&parsed))
    return *refusal;
  const auto& body = std::get<nlohmann::json>(parsed);
  const std::string email = lowerTrimmed(textField(body, "email"));
  const std::string password = textField(body, "password");
  if (!looksLikeEmail(email)) {
    return authError(400, "validation_failed", "Unable to validate email address: invalid format");
  }
  if (password.size() < kMinimumPasswordLength) {
    // Built by hand because authError has no place for the extra "weak_password" object; the
    // header must then be added here too.
    HttpResponse response =
        HttpResponse::json(422, {{"code", 422},
                                 {"error_code", "weak_password"},
                                 {"msg", "Password should be at least 6 characters."},
                                 {"weak_password", {{"reasons", {"length"}}}}});
    return response.withHeader("X-Sb-Error-Code", "weak_password");
  }
  nlohmann::json metadata = nlohmann::json::object();
  if (body.contains("data")) {
    if (!body["data"].is_object())
      return authError(400, "validation_failed", "data must be an object");
    metadata = body["data"];
  }
  // Hashing is done before the transaction opens, so the transaction is not held open for it.
  const std::string hash = hashPassword(password);
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  if (transaction.exec("SELECT 1 FROM auth.users WHERE email = $1", {email}).rowCount() > 0) {
    return authError(422, "user_already_exists", "User already registered");
  }
  const std::string userId(
      transaction
          .exec("INSERT INTO auth.users (email, encrypted_password, email_confirmed_at, "
                "raw_app_meta_data, raw_user_meta_data, last_sign_in_at) "
                "VALUES ($1, $2, now(), '{\"provider\": \"email\", \"providers\": [\"email\"]}', "
                "$3::jsonb, now()) RETURNING id",
                {email, hash, metadata.dump()})
          .value(0, 0));
  nlohmann::json session = issueSession(transaction, userId, "password", std::nullopt);
  transaction.commit();
  return HttpResponse::json(200, session);
}

// Gives the caller's identity or a ready refusal: 401 when no bearer token was sent, 403 when one
// was sent but does not verify or names no user. Callers dereference identity.userId without
// testing it, so they rely on the isSignedIn check here.
std::variant<CallerIdentity, HttpResponse> AuthService::signedInCaller(const HttpRequest& request) {
  const auto token = bearerToken(request);
  if (!token)
    return authError(401, "no_authorization", "This endpoint requires a Bearer token");
  IdentityCheck check = verifier_.checkToken(*token);
  if (!check.identity) {
    return authError(403, "bad_jwt",
                     "invalid JWT: unable to parse or verify signature, " + check.detail);
  }
  if (!check.identity->isSignedIn()) {
    return authError(403, "bad_jwt", "invalid claim: missing sub claim");
  }
  return *check.identity;
}

HttpResponse AuthService::user(const HttpRequest& request) {
  auto caller = signedInCaller(request);
  if (auto* refusal = std::get_if<HttpResponse>(&caller))
    return *refusal;
  const auto& identity = std::get<CallerIdentity>(caller);
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  // A token's signature still verifies after logout has deleted its session, so the row is looked
  // up to refuse such a token. A token without a session id skips this check.
  if (identity.sessionId &&
      transaction.exec("SELECT 1 FROM auth.sessions WHERE id = $1", {*identity.sessionId})
              .rowCount() == 0) {
    return authError(403, "session_not_found",
                     "Session from session_id claim in JWT does not exist");
  }
  auto found = transaction.exec("SELECT auth.user_json(u)::text FROM auth.users u WHERE u.id = $1",
                                {*identity.userId});
  if (found.rowCount() != 1)
    return authError(404, "user_not_found", "User from sub claim in JWT does not exist");
  return HttpResponse::jsonText(200, std::string(found.value(0, 0)));
}

// "password", "email" and "data" are each optional, and only those present are changed. The
// changes share one transaction, with a single commit at the end.
HttpResponse AuthService::updateUser(const HttpRequest& request) {
  auto caller = signedInCaller(request);
  if (auto* refusal = std::get_if<HttpResponse>(&caller))
    return *refusal;
  const auto& identity = std::get<CallerIdentity>(caller);
  auto parsed = objectBody(request);
  if (auto* refusal = std::get_if<HttpResponse>(&parsed))
    return *refusal;
  const auto& body = std::get<nlohmann::json>(parsed);

  std::optional<std::string> newHash;
  if (body.contains("password")) {
    const std::string password = textField(body, "password");
    if (password.size() < kMinimumPasswordLength) {
      return authError(422, "weak_password", "Password should be at least 6 characters.");
    }
    newHash = hashPassword(password);
  }
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  auto current =
      transaction.exec("SELECT email FROM auth.users WHERE id = $1 FOR UPDATE", {*identity.userId});
  if (current.rowCount() != 1)
    return authError(404, "user_not_found", "User not found");
  if (body.contains("email")) {
    const std::string email = lowerTrimmed(textField(body, "email"));
    if (!looksLikeEmail(email)) {
      return authError(400, "validation_failed",
                       "Unable to validate email address: invalid format");
    }
    if (email != current.value(0, 0)) {
      if (transaction.exec("SELECT 1 FROM auth.users WHERE email = $1", {email}).rowCount() > 0) {
        return authError(422, "email_exists",
                         "A user with this email address has already been registered");
      }
      transaction.exec("UPDATE auth.users SET email = $2, updated_at = now() WHERE id = $1",
                       {*identity.userId, email});
      transaction.exec("SELECT kovra_local.send_mail('email_change', $1, $2, $3)",
                       {email, std::string("Your e-mail address was changed"),
                        std::string("This address now signs in to Tervala Kovra.")});
    }
  }
  if (newHash) {
    transaction.exec(
        "UPDATE auth.users SET encrypted_password = $2, updated_at = now() WHERE id = $1",
        {*identity.userId, *newHash});
  }
  if (body.contains("data")) {
    if (!body["data"].is_object())
      return authError(400, "validation_failed", "data must be an object");
    // The || operator merges top-level keys only: {"a":1,"b":{"x":1}} with {"b":{"y":2}} becomes
    // {"a":1,"b":{"y":2}}.
    transaction.exec(
        "UPDATE auth.users SET raw_user_meta_data = raw_user_meta_data || $2::jsonb, updated_at = "
        "now() "
        "WHERE id = $1",
        {*identity.userId, body["data"].dump()});
  }
  auto updated = transaction.exec(
      "SELECT auth.user_json(u)::text FROM auth.users u WHERE u.id = $1", {*identity.userId});
  transaction.commit();
  return HttpResponse::jsonText(200, std::string(updated.value(0, 0)));
}

// "global", the default, ends all of the user's sessions, "local" the one this token belongs to,
// and "others" the rest. Once a session row is gone, refreshGrant no longer finds its tokens.
HttpResponse AuthService::logout(const HttpRequest& request) {
  auto caller = signedInCaller(request);
  if (auto* refusal = std::get_if<HttpResponse>(&caller))
    return *refusal;
  const auto& identity = std::get<CallerIdentity>(caller);
  const std::string scope = request.queryValue("scope").value_or("global");
  // Checked up front because the last branch below treats whatever is left as "others".
  if (scope != "global" && scope != "local" && scope != "others") {
    return authError(400, "validation_failed", "Unsupported logout scope \"" + scope + "\"");
  }
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  const std::string sessionId = identity.sessionId.value_or("");
  if (scope == "global") {
    transaction.exec("DELETE FROM auth.sessions WHERE user_id = $1", {*identity.userId});
  } else if (scope == "local") {
    transaction.exec("DELETE FROM auth.sessions WHERE user_id = $1 AND id::text = $2",
                     {*identity.userId, sessionId});
  } else {
    transaction.exec("DELETE FROM auth.sessions WHERE user_id = $1 AND id::text <> $2",
                     {*identity.userId, sessionId});
  }
  transaction.commit();
  return HttpResponse::empty(204);
}

HttpResponse AuthService::recover(const HttpRequest& request) {
  auto parsed = objectBody(request);
  if (auto* refusal = std::get_if<HttpResponse>(&parsed))
    return *refusal;
  const std::string email = lowerTrimmed(textField(std::get<nlohmann::json>(parsed), "email"));
  if (!looksLikeEmail(email)) {
    return authError(400, "validation_failed", "Unable to validate email address: invalid format");
  }
  RoleTransaction transaction(database_.connection(), DbRole::AuthAdmin, "{}");
  // Mail is sent only when the address has an account. A badly formed address is refused earlier,
  // by its form alone, which tells nothing about accounts.
  if (transaction.exec("SELECT 1 FROM auth.users WHERE email = $1", {email}).rowCount() > 0) {
    transaction.exec("SELECT kovra_local.send_mail('recovery', $1, $2, $3)",
                     {email, std::string("Reset your password"),
                      std::string("A password reset was requested for this address.")});
  }
  transaction.commit();
  // The same answer whether or not the address has an account.
  return HttpResponse::json(200, nlohmann::json::object());
}

}  // namespace kovra::localbackend
