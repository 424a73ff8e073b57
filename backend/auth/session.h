#pragma once

// The signed-in session as the auth service hands it out. The tokens are
// secrets: never log a Session or write it anywhere but the session storage.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kovra::backend {

struct AuthUser {
  std::string id;
  std::string email;
  std::string createdAt;
  std::optional<std::string> lastSignInAt;
  nlohmann::json userMetadata = nlohmann::json::object();

  // Reads a user object; nothing when it has no text id.
  static std::optional<AuthUser> fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
};

// A count of seconds as a token answer or a token's claims give it: a whole
// number, or a fraction cut to one; none for anything else or beyond 64 bits.
std::optional<std::int64_t> wholeSecondsOf(const nlohmann::json& value);

struct Session {
  std::string accessToken;
  std::string refreshToken;
  std::string tokenType = "bearer";
  std::int64_t expiresAt = 0;  // seconds since the epoch
  AuthUser user;

  // Reads a token answer or a stored session. `nowSeconds` completes an
  // answer that gives only `expires_in`. Nothing when a token or the user is missing.
  static std::optional<Session> fromJson(const nlohmann::json& json, std::int64_t nowSeconds);
  nlohmann::json toJson() const;
};

}  // namespace kovra::backend
