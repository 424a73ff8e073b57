/*
 * Covers the choice between built and overriding settings on two levels. The table and slash tests
 * call the pure resolver with the build kind as an argument, so both kinds run in any build. The
 * last test goes through the real environment and log, and its expectations follow the kind of
 * build it was compiled into.
 */
#include "backend/settings/backend_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/settings/scoped_environment_variable.h"
#include "base/log/log.h"

namespace kovra::backend {
namespace {

struct ResolutionCase {
  // Printed when a case fails, since the loop would otherwise not tell which row it was.
  const char* name;
  BackendSettings built;
  BackendSettingsOverrides overrides;
  bool developmentBuild;
  BackendSettings expected;
};

TEST(ResolveBackendSettings, OnlyADevelopmentBuildTakesOverrides) {
  const BackendSettings built{"https://project.example", "built-key"};
  const std::vector<ResolutionCase> cases = {
      {"development, nothing set", built, {}, true, built},
      {"development, both set",
       built,
       {"http://127.0.0.1:40001", "local-key"},
       true,
       {"http://127.0.0.1:40001", "local-key"}},
      {"development, address only",
       built,
       {"http://127.0.0.1:40001", std::nullopt},
       true,
       {"http://127.0.0.1:40001", "built-key"}},
      {"development, empty values keep the built ones", built, {"", ""}, true, built},
      {"release, both set", built, {"http://elsewhere.example", "other-key"}, false, built},
      {"release, address only", built, {"http://elsewhere.example", std::nullopt}, false, built},
      {"release, nothing set", built, {}, false, built},
  };
  for (const ResolutionCase& c : cases) {
    const BackendSettings resolved =
        resolveBackendSettings(c.built, c.overrides, c.developmentBuild);
    EXPECT_EQ(resolved.url, c.expected.url) << c.name;
    EXPECT_EQ(resolved.anonKey, c.expected.anonKey) << c.name;
  }
}

TEST(ResolveBackendSettings, TheAddressLosesTrailingSlashesWhereverItComesFrom) {
  // One address comes from the build and ends in two slashes, the other from an override and ends
  // in one, so stripping must loop and must run after the override is applied.
  EXPECT_EQ(resolveBackendSettings({"https://project.example//", "k"}, {}, false).url,
            "https://project.example");
  EXPECT_EQ(
      resolveBackendSettings({"https://project.example", "k"}, {"http://127.0.0.1:9/", {}}, true)
          .url,
      "http://127.0.0.1:9");
}

// The resolution this process uses: a development build (scripts/test builds
// one) honours the environment; a release build keeps its own settings and
// says why the variables had no effect.
TEST(BackendSettings, TheEnvironmentCountsOnlyInADevelopmentBuild) {
  // These guards put the variables back at the end of the scope, even when an assertion leaves the
  // test early.
  ScopedEnvironmentVariable url(kBackendUrlVariable);
  ScopedEnvironmentVariable key(kBackendAnonKeyVariable);
  url.clear();
  key.clear();
  // With both variables unset this yields the built settings in either kind of build, which makes
  // it the baseline for the release branch.
  const BackendSettings built = backendSettings();

  url.set("http://127.0.0.1:40123/");
  key.set("key-from-the-environment");
  std::vector<std::string> lines;
  // The sink is declared after the vector it writes to, so it is gone before the vector is
  // destroyed.
  const log::ScopedSink sink(
      [&lines](log::Level, std::string_view line) { lines.emplace_back(line); });
  const BackendSettings settings = backendSettings();

  if (developmentBuild()) {
    EXPECT_EQ(settings.url, "http://127.0.0.1:40123");
    EXPECT_EQ(settings.anonKey, "key-from-the-environment");
    EXPECT_TRUE(lines.empty());
  } else {
    EXPECT_EQ(settings.url, built.url);
    EXPECT_EQ(settings.anonKey, built.anonKey);
    // Two variables are set, so two warnings are due. The assertion stops the test before lines[0]
    // could be read from an empty vector; the address comes first because backendSettings checks
    // it first.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("[settings] KOVRA_BACKEND_URL is ignored")) << lines[0];
  }
}

}  // namespace
}  // namespace kovra::backend
