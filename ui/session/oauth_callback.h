#pragma once

// Reading an address that came back through the deep link after an OAuth
// sign-in in the browser.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kovra::ui::session {

// The path under the application's scheme that the browser returns to.
inline constexpr std::string_view kOAuthCallbackPath = "auth/callback";

// "<application identifier>://auth/callback".
std::string oauthRedirectAddress(std::string_view appIdentifier);

struct OAuthCode {
  std::string code;
  bool operator==(const OAuthCode&) const = default;
};

struct OAuthProviderError {
  std::string error;  // `error`, else `error_code` (may be empty)
  std::optional<std::string> description;
  bool operator==(const OAuthProviderError&) const = default;
};

// Nothing (monostate), a code, or the provider's error.
using OAuthCallback = std::variant<std::monostate, OAuthCode, OAuthProviderError>;

// `url` against `redirect`: scheme, host and path (without trailing slashes)
// must match. Parameters come from the query and the fragment, the query's
// winning; `error` (else `error_code`) makes a provider error, else `code` a
// code. Any other address, and one that cannot be parsed, gives nothing.
OAuthCallback parseOAuthCallback(std::string_view url, std::string_view redirect);

}  // namespace kovra::ui::session
