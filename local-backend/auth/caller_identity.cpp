/*
 * Turns the credentials of a request into either a CallerIdentity or a reason for refusal. The API
 * key is judged first, and its refusal is returned before any bearer token is read; a bearer token
 * that differs from the key then replaces the key's identity altogether. Both kinds run through
 * checkToken, so they share one secret and one clock.
 */
#include "local-backend/auth/caller_identity.h"

#include <cctype>

#include "local-backend/auth/jwt.h"

namespace kovra::localbackend {

IdentityVerifier::IdentityVerifier(std::string jwtSecret, Clock clock)
    : secret_(std::move(jwtSecret)), clock_(std::move(clock)) {}

IdentityCheck IdentityVerifier::checkToken(std::string_view token) const {
  IdentityCheck check;
  const JwtCheck jwt = verifyJwt(token, secret_, clock_());
  if (!jwt.claims) {
    check.problem = *jwt.problem == JwtProblem::Expired ? IdentityProblem::ExpiredToken
                                                        : IdentityProblem::BadToken;
    check.detail = *jwt.problem == JwtProblem::Expired
                       ? "token is expired by " + std::to_string(jwt.expiredSeconds) + "s"
                       : describe(*jwt.problem);
    return check;
  }
  CallerIdentity identity;
  identity.claims = *jwt.claims;
  identity.role = roleFromClaim(identity.claims.value("role", ""));
  if (identity.claims.contains("sub") && identity.claims["sub"].is_string()) {
    identity.userId = identity.claims["sub"].get<std::string>();
  }
  if (identity.claims.contains("session_id") && identity.claims["session_id"].is_string()) {
    identity.sessionId = identity.claims["session_id"].get<std::string>();
  }
  // The authenticated role needs a user id, because isSignedIn depends on it; the other roles may
  // come without a subject.
  if (identity.role == DbRole::Authenticated && !identity.userId) {
    check.problem = IdentityProblem::BadToken;
    check.detail = "JWT has no subject";
    return check;
  }
  check.identity = std::move(identity);
  return check;
}

IdentityCheck IdentityVerifier::checkApiKey(std::string_view key) const {
  IdentityCheck check;
  if (key.empty()) {
    check.problem = IdentityProblem::NoApiKey;
    return check;
  }
  IdentityCheck token = checkToken(key);
  // An API key is a project key, never a user's session.
  const std::string role = token.identity ? token.identity->claims.value("role", "") : "";
  // A token that failed verification leaves role empty, so an expired or badly signed key also
  // ends as BadApiKey and its detail is dropped.
  if (role != "anon" && role != "service_role") {
    check.problem = IdentityProblem::BadApiKey;
    return check;
  }
  return token;
}

IdentityCheck IdentityVerifier::check(const HttpRequest& request) const {
  auto key = request.header("apikey");
  if (!key)
    key = request.queryValue("apikey");
  // An absent key becomes empty text and is refused as NoApiKey, so key is known to hold a value
  // where it is dereferenced below.
  IdentityCheck keyCheck = checkApiKey(key.value_or(""));
  if (!keyCheck.identity)
    return keyCheck;
  const auto token = bearerToken(request);
  // A client may send the project key as its bearer token too; that text has just been verified.
  if (!token || *token == *key)
    return keyCheck;
  // A bad or expired bearer token refuses the request; there is no falling back to the role of the
  // key.
  return checkToken(*token);
}

HttpResponse apiKeyRefusal(IdentityProblem problem) {
  if (problem == IdentityProblem::NoApiKey) {
    return HttpResponse::json(401,
                              {{"message", "No API key found in request"},
                               {"hint", "No `apikey` request header or url param was found."}});
  }
  return HttpResponse::json(
      401, {{"message", "Invalid API key"},
            {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
}

std::optional<std::string> bearerToken(const HttpRequest& request) {
  const auto header = request.header("authorization");
  if (!header)
    return std::nullopt;
  constexpr std::string_view kPrefix = "bearer ";
  // Keeps the loop below inside the header, and makes a bare "Bearer " (7 characters) count as no
  // token.
  if (header->size() <= kPrefix.size())
    return std::nullopt;
  for (std::size_t i = 0; i < kPrefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>((*header)[i])) != kPrefix[i])
      return std::nullopt;
  }
  return header->substr(kPrefix.size());
}

}  // namespace kovra::localbackend
