/*
 * Checks the reading of returned addresses with a table of address and expected outcome, and the
 * building of the redirect address on its own. Both use the same fixed redirect, so the address
 * that is built is also the one that is matched.
 */
#include "ui/session/oauth_callback.h"

#include <gtest/gtest.h>

namespace kovra::ui::session {
namespace {

const std::string kRedirect = "com.brindlework.tervala.kovra.desktop://auth/callback";

struct Case {
  const char* url;
  OAuthCallback expected;
};

TEST(OAuthCallback, ReadsCodesAndProviderErrorsOnlyFromTheRedirectAddress) {
  const Case cases[] = {
      {"com.brindlework.tervala.kovra.desktop://auth/callback?code=abc", OAuthCode{"abc"}},
      {"com.brindlework.tervala.kovra.desktop://auth/callback#code=only-in-fragment",
       OAuthCode{"only-in-fragment"}},
      {"com.brindlework.tervala.kovra.desktop://auth/callback?code=query#code=fragment",
       OAuthCode{"query"}},
      {"com.brindlework.tervala.kovra.desktop://auth/callback/?code=slash", OAuthCode{"slash"}},
      {"COM.Brindlework.Tervala.Kovra.Desktop://auth/callback?code=scheme-case",
       OAuthCode{"scheme-case"}},
      {"com.brindlework.tervala.kovra.desktop://auth/callback?code=a%2Bb+c", OAuthCode{"a+b c"}},
      {"com.brindlework.tervala.kovra.desktop://auth/"
       "callback?error=access_denied&error_description="
       "User+cancelled",
       OAuthProviderError{"access_denied", "User cancelled"}},
      {"com.brindlework.tervala.kovra.desktop://auth/callback#error_code=otp_expired",
       OAuthProviderError{"otp_expired", std::nullopt}},
      {"com.brindlework.tervala.kovra.desktop://auth/callback?error=server_error&code=ignored",
       OAuthProviderError{"server_error", std::nullopt}},
      {"com.brindlework.tervala.kovra.desktop://auth/other?code=abc", std::monostate{}},
      {"com.brindlework.tervala.kovra.desktop://settings/callback?code=abc", std::monostate{}},
      {"com.brindlework.tervala.nimbel.desktop://auth/callback?code=abc", std::monostate{}},
      {"https://auth/callback?code=abc", std::monostate{}},
      {"com.brindlework.tervala.kovra.desktop://auth/callback", std::monostate{}},
      {"com.brindlework.tervala.kovra.desktop://auth/callback?code=", std::monostate{}},
      {"not a url", std::monostate{}},
      {"", std::monostate{}},
  };
  // The address is printed on failure, since the rows have no names. Comparing whole variants also
  // checks the kind of outcome, and tells a missing description from an empty one.
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(parseOAuthCallback(url, kRedirect), expected) << url;
}

TEST(OAuthCallback, TheRedirectIsTheApplicationIdentifierAsScheme) {
  EXPECT_EQ(oauthRedirectAddress("com.brindlework.tervala.kovra.desktop"), kRedirect);
}

}  // namespace
}  // namespace kovra::ui::session
