#pragma once

// /auth/v1: password sign-in and sign-up, refresh, the signed-in user, sign-out
// by scope, password-reset mail, and OAuth with PKCE through a local consent
// page that stands in for Apple and Google.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "local-backend/auth/caller_identity.h"
#include "local-backend/db/database.h"
#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

class RoleTransaction;

struct AuthSettings {
  std::string jwtSecret;
  std::string publicUrl;  // e.g. http://127.0.0.1:54321
  std::int64_t accessTokenSeconds = 3600;
  // Redirect addresses an OAuth flow may return to: exact addresses, or
  // prefixes when they end in "*".
  std::vector<std::string> redirectAllowList;
};

class AuthService {
 public:
  AuthService(Database& database, const IdentityVerifier& verifier, AuthSettings settings);

  // `path` is what follows "/auth/v1/".
  HttpResponse handle(const HttpRequest& request, std::string_view path);

 private:
  HttpResponse token(const HttpRequest& request);
  HttpResponse passwordGrant(const nlohmann::json& body);
  HttpResponse refreshGrant(const nlohmann::json& body);
  HttpResponse pkceGrant(const nlohmann::json& body);
  HttpResponse signUp(const HttpRequest& request);
  HttpResponse user(const HttpRequest& request);
  HttpResponse updateUser(const HttpRequest& request);
  HttpResponse logout(const HttpRequest& request);
  HttpResponse recover(const HttpRequest& request);
  HttpResponse authorize(const HttpRequest& request);
  HttpResponse consentPage(const HttpRequest& request);
  HttpResponse consentDecision(const HttpRequest& request);

  // The session answer for a new session of `userId`, or for `sessionId`.
  nlohmann::json issueSession(RoleTransaction& transaction, const std::string& userId,
                              std::string_view method, std::optional<std::string> sessionId);
  // The signed-in caller of /user and /logout, or the refusal.
  std::variant<CallerIdentity, HttpResponse> signedInCaller(const HttpRequest& request);
  std::string redirectTarget(std::string_view requested) const;

  Database& database_;
  const IdentityVerifier& verifier_;
  AuthSettings settings_;
};

// {"code", "error_code", "msg"} as the hosted auth service answers errors.
HttpResponse authError(int status, std::string errorCode, std::string message);

// Escapes text for HTML element content and attribute values.
std::string escapeHtml(std::string_view text);

}  // namespace kovra::localbackend
