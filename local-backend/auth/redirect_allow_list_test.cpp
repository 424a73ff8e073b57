/*
 * Runs near misses of two allowed addresses, one with an app scheme and one with an explicit port,
 * through redirectAllowed. Most rows change a single part, so a failure points at the comparison
 * that broke.
 */
#include "local-backend/auth/redirect_allow_list.h"

#include <gtest/gtest.h>

namespace kovra::localbackend {
namespace {

TEST(RedirectAllowList, OnlyTheSameSchemeHostPortAndPathPass) {
  const std::vector<std::string> allowed = {"com.brindlework.tervala.kovra.desktop://auth/callback",
                                            "https://app.example:8443/done"};
  const std::pair<std::string, bool> cases[] = {
      {"com.brindlework.tervala.kovra.desktop://auth/callback", true},
      {"com.brindlework.tervala.kovra.desktop://auth/callback?state=1", true},
      {"https://app.example:8443/done", true},
      {"com.brindlework.tervala.kovra.desktop://auth/callback/more", false},
      {"com.brindlework.tervala.kovra.desktop://auth@evil.example/callback", false},
      {"com.brindlework.tervala.kovra.desktop://auth.evil.example/callback", false},
      {"com.brindlework.tervala.kovra.desktop.evil://auth/callback", false},
      {"com.brindlework.tervala.kovra.desktop://auth/callback#code=x", false},
      {"https://app.example/done", false},
      {"https://app.example:8444/done", false},
      {"http://app.example:8443/done", false},
      {"https://app.example:8443.evil.example/done", false},
      {"https://app.example:8443/done/../elsewhere", false},
      {"", false},
      {"not a url", false},
  };
  for (const auto& [requested, passes] : cases)
    EXPECT_EQ(redirectAllowed(requested, allowed), passes) << requested;
}

}  // namespace
}  // namespace kovra::localbackend
