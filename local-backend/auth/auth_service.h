#pragma once

// /auth/v1: the token grants (password, refresh, PKCE code), sign-up, the
// signed-in user, sign-out by scope and password-reset mail; OAuth's consent
// pages are OAuthConsent's.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "local-backend/auth/auth_settings.h"
#include "local-backend/auth/caller_identity.h"
#include "local-backend/auth/oauth_consent.h"
#include "local-backend/db/database.h"
#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

class RoleTransaction;

class AuthService {
 public:
  AuthService(Database& database, const IdentityVerifier& verifier, AuthSettings settings);
  AuthService(const AuthService&) = delete;
  AuthService& operator=(const AuthService&) = delete;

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

  // The session answer for a new session of `userId`, or for `sessionId`.
  nlohmann::json issueSession(RoleTransaction& transaction, const std::string& userId,
                              std::string_view method, std::optional<std::string> sessionId);
  // The signed-in caller of /user and /logout, or the refusal.
  std::variant<CallerIdentity, HttpResponse> signedInCaller(const HttpRequest& request);

  Database& database_;
  const IdentityVerifier& verifier_;
  AuthSettings settings_;
  OAuthConsent consent_;
};

}  // namespace kovra::localbackend
