/*
 * Checks navigationStaysOnAppOrigin against one table of addresses and expected answers, so a new
 * rule needs only a new row.
 */
#include "native/platform/navigation_policy.h"

#include <gtest/gtest.h>

namespace kovra::native::platform {
namespace {

TEST(NavigationPolicy, OnlyTheApplicationOriginAndThePagesOwnFramesAreReached) {
  const std::pair<const char*, bool> cases[] = {
      {"kovra://app/", true},
      {"kovra://app/clients/42?tab=logs#top", true},
      {"kovra://app", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"blob:kovra://app/5f0c6a4e-1d2b-4c3d-9e8f-0a1b2c3d4e5f", true},
      {"https://example.com/", false},
      {"http://127.0.0.1:8080/", false},
      {"kovra://app.example.com/", false},
      {"kovra://apps/", false},
      {"kovra://evil/", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"blob:https://example.com/5f0c6a4e", false},
      {"blob:null/5f0c6a4e", false},
      {"about:config", false},
      {"com.brindlework.tervala.kovra.desktop://auth/callback", false},
      {"", false},
  };
  // A failed row prints its address and the rest still run.
  for (const auto& [uri, allowed] : cases)
    EXPECT_EQ(navigationStaysOnAppOrigin(uri), allowed) << uri;
}

}  // namespace
}  // namespace kovra::native::platform
