/*
 * Checks that a restart keeps just the program's name, and that the lookups find the options one
 * start was given. The first test turns each sample start into its restart list and then queries
 * that list, so it covers both the exact contents and what the restarted process would read from
 * them.
 */
#include "native/command_line.h"

#include <gtest/gtest.h>

#include "native/identity.h"

namespace kovra::native {
namespace {

const std::string kProgram = "/opt/tervala-kovra/bin/tervala-kovra";
// The part before the first colon equals kBundleIdentifier, which is the scheme the lookups below
// search for.
const std::string kAddress = "com.brindlework.tervala.kovra.desktop://auth/callback?code=used";

TEST(RestartArguments, ARestartReplaysNoneOfTheFirstStartsOptions) {
  const std::vector<std::vector<std::string>> firstStarts = {
      {kProgram},
      {kProgram, kAddress},
      {kProgram, "--screenshot", "/tmp/shot.png"},
      {kProgram, "--screenshot=/tmp/shot.png", kAddress},
      {kProgram, "--report-first-render"},
      {kProgram, "--report-first-render", "--screenshot", "/tmp/shot.png", kAddress},
      {kProgram, "--gtk-module=evil", "--unknown", "file.txt"},
  };
  for (const auto& firstStart : firstStarts) {
    const auto restart = restartArguments(firstStart);
    // The printed argument count helps to tell which sample failed.
    EXPECT_EQ(restart, std::vector<std::string>{kProgram}) << firstStart.size();
    EXPECT_FALSE(deepLinkArgument(restart, kBundleIdentifier).has_value());
    EXPECT_FALSE(screenshotArgument(restart).has_value());
    EXPECT_FALSE(hasFlag(restart, "--report-first-render"));
  }
}

TEST(RestartArguments, AnUnreadableCommandLineGivesNothingToStart) {
  EXPECT_TRUE(restartArguments({}).empty());
}

TEST(CommandLine, FindsTheOptionsOfOneStart) {
  const std::vector<std::string> arguments = {kProgram, "--screenshot", "/tmp/a.png", kAddress};
  EXPECT_EQ(deepLinkArgument(arguments, kBundleIdentifier), kAddress);
  EXPECT_EQ(screenshotArgument(arguments), "/tmp/a.png");
  EXPECT_EQ(screenshotArgument({kProgram, "--screenshot=/tmp/b.png"}), "/tmp/b.png");
  // A flag with no file after it gives no result, not an empty name.
  EXPECT_FALSE(screenshotArgument({kProgram, "--screenshot"}).has_value());
}

}  // namespace
}  // namespace kovra::native
