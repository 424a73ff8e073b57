#pragma once

// Who is calling: the API key must be one of this instance's keys, and a
// bearer token, when present, decides the role and the user.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "local-backend/db/role_transaction.h"
#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

struct CallerIdentity {
  DbRole role = DbRole::Anon;
  nlohmann::json claims = nlohmann::json::object();
  std::optional<std::string> userId;  // "sub" of a signed-in caller
  std::optional<std::string> sessionId;

  bool isSignedIn() const { return role == DbRole::Authenticated && userId.has_value(); }
};

enum class IdentityProblem { NoApiKey, BadApiKey, BadToken, ExpiredToken };

struct IdentityCheck {
  std::optional<CallerIdentity> identity;
  std::optional<IdentityProblem> problem;
  std::string detail;  // what was wrong with a token, for the error answer
};

class IdentityVerifier {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch

  IdentityVerifier(std::string jwtSecret, Clock clock);

  // The "apikey" header (or, for sockets, query parameter) and the
  // "Authorization: Bearer" token of a request.
  [[nodiscard]] IdentityCheck check(const HttpRequest& request) const;
  [[nodiscard]] IdentityCheck checkApiKey(std::string_view key) const;
  [[nodiscard]] IdentityCheck checkToken(std::string_view token) const;

  std::int64_t now() const { return clock_(); }

 private:
  std::string secret_;
  Clock clock_;
};

// The gateway's answer to a missing or wrong API key.
HttpResponse apiKeyRefusal(IdentityProblem problem);

// "Bearer <token>" → token.
std::optional<std::string> bearerToken(const HttpRequest& request);

}  // namespace kovra::localbackend
