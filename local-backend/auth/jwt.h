#pragma once

// HS256 JSON Web Tokens: the API keys and the access tokens of the auth
// service are signed with the instance's secret.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::localbackend {

std::string signJwt(const nlohmann::json& claims, std::string_view secret);

enum class JwtProblem { Malformed, UnsupportedAlgorithm, BadSignature, Expired, NoExpiry };

struct JwtCheck {
  std::optional<nlohmann::json> claims;  // set when the token is valid
  std::optional<JwtProblem> problem;     // set otherwise
  std::int64_t expiredSeconds = 0;       // how long ago an expired token ran out
};

// Verifies signature and expiry ("exp", seconds since the epoch, required) at
// `nowSeconds`.
[[nodiscard]] JwtCheck verifyJwt(std::string_view token, std::string_view secret,
                                 std::int64_t nowSeconds);

std::string describe(JwtProblem problem);

}  // namespace kovra::localbackend
