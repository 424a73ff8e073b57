/*
 * Checks the ordering and the refusals of version text, each with a table. Every ordered pair is
 * compared in both directions, so an asymmetric comparison would show.
 */
#include "native/services/updater/semantic_version.h"

#include <gtest/gtest.h>

namespace kovra::native::updater {
namespace {

TEST(SemanticVersion, OrdersVersionsAsSemanticVersioningDoes) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"0.1.3", "0.1.3", 0},
      {"0.1.4", "0.1.3", 1},
      {"0.2.0", "0.1.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.1.10", "0.1.9", 1},
      {"v0.1.3", "0.1.3", 0},
      {"0.1.3+build.7", "0.1.3", 0},
      {"0.1.4-rc.1", "0.1.4", -1},
      {"0.1.4-rc.1", "0.1.3", 1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
  };
  for (const auto& c : cases) {
    const auto a = SemanticVersion::parse(c.a);
    const auto b = SemanticVersion::parse(c.b);
    // Stops the test on a parse failure, since the optionals are dereferenced below.
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    const int order = compareVersions(*a, *b);
    // Reduces the result to -1, 0 or 1, because callers are promised only its sign.
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    const int reverse = compareVersions(*b, *a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(SemanticVersion, RefusesWhatIsNotASemanticVersion) {
  // "-1.2.3" fails because the dash at the start leaves no core numbers, and "1.2.3-" because its
  // pre-release is one empty identifier.
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-rc..1",
                           "1.2.3-01", "latest", "1.2.3+", " 1.2.3", "-1.2.3"}) {
    EXPECT_FALSE(SemanticVersion::parse(text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace kovra::native::updater
