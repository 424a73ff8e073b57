/*
 * Converts users and sessions to and from JSON. Reading is strict about what a session cannot do
 * without (both tokens, a usable expiry, a user with an id) and gives nothing if one is missing,
 * while other fields fall back to defaults. Expiry numbers pass through wholeSecondsOf, so an
 * out-of-range one rejects the session instead of wrapping.
 */
#include "backend/auth/session.h"

#include <limits>

namespace kovra::backend {
namespace {

// A missing key and a value that is not text are treated alike: both give the fallback.
std::string textOr(const nlohmann::json& json, const char* key, std::string fallback = "") {
  const auto found = json.find(key);
  return found != json.end() && found->is_string() ? found->get<std::string>() : fallback;
}

}  // namespace

std::optional<std::int64_t> wholeSecondsOf(const nlohmann::json& value) {
  // Unsigned values go first because is_number_integer is true for them too, and one above the
  // signed maximum would turn negative there.
  if (value.is_number_unsigned()) {
    const auto seconds = value.get<std::uint64_t>();
    if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(seconds);
  }
  if (value.is_number_integer())
    return value.get<std::int64_t>();
  if (!value.is_number_float())
    return std::nullopt;
  // Doubles from -2^63 up to, not including, 2^63 fit.
  constexpr double kBeyond = 9223372036854775808.0;
  const double seconds = value.get<double>();
  // Written as a negated range so that NaN, which fails every comparison, is refused as well.
  if (!(seconds >= -kBeyond && seconds < kBeyond))
    return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

std::optional<AuthUser> AuthUser::fromJson(const nlohmann::json& json) {
  if (!json.is_object())
    return std::nullopt;
  AuthUser user;
  user.id = textOr(json, "id");
  if (user.id.empty())
    return std::nullopt;
  user.email = textOr(json, "email");
  user.createdAt = textOr(json, "created_at");
  if (const auto found = json.find("last_sign_in_at"); found != json.end() && found->is_string()) {
    user.lastSignInAt = found->get<std::string>();
  }
  if (const auto found = json.find("user_metadata"); found != json.end() && found->is_object()) {
    user.userMetadata = *found;
  }
  return user;
}

nlohmann::json AuthUser::toJson() const {
  nlohmann::json json{
      {"id", id}, {"email", email}, {"created_at", createdAt}, {"user_metadata", userMetadata}};
  // An absent time is written as null, which fromJson reads back as absent because it is not text.
  json["last_sign_in_at"] = lastSignInAt ? nlohmann::json(*lastSignInAt) : nlohmann::json();
  return json;
}

std::optional<Session> Session::fromJson(const nlohmann::json& json, std::int64_t nowSeconds) {
  if (!json.is_object())
    return std::nullopt;
  Session session;
  session.accessToken = textOr(json, "access_token");
  session.refreshToken = textOr(json, "refresh_token");
  session.tokenType = textOr(json, "token_type", "bearer");
  if (session.accessToken.empty() || session.refreshToken.empty())
    return std::nullopt;
  // A numeric expires_at wins over expires_in, and if it does not fit there is no second try with
  // expires_in. One that is not a number, such as "soon", is passed over.
  if (const auto at = json.find("expires_at"); at != json.end() && at->is_number()) {
    const auto seconds = wholeSecondsOf(*at);
    if (!seconds)
      return std::nullopt;
    session.expiresAt = *seconds;
  } else if (const auto in = json.find("expires_in"); in != json.end() && in->is_number()) {
    const auto seconds = wholeSecondsOf(*in);
    // The builtin stores the sum and reports overflow: 1'700'000'000 plus 3600 gives
    // 1'700'003'600, while adding the largest 64-bit value is refused.
    if (!seconds || __builtin_add_overflow(nowSeconds, *seconds, &session.expiresAt))
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  const auto user = json.find("user");
  if (user == json.end())
    return std::nullopt;
  auto parsed = AuthUser::fromJson(*user);
  if (!parsed)
    return std::nullopt;
  session.user = std::move(*parsed);
  return session;
}

// The expiry is written as an absolute time, so a stored session reads back the same whatever
// `nowSeconds` is then.
nlohmann::json Session::toJson() const {
  return {{"access_token", accessToken},
          {"refresh_token", refreshToken},
          {"token_type", tokenType},
          {"expires_at", expiresAt},
          {"user", user.toJson()}};
}

}  // namespace kovra::backend
