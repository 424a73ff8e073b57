/*
 * Pins the exact text of a written comment and the cases in which the check accepts or throws. The
 * first test feeds a written comment back to the check, and the second runs a table of comments
 * that must be refused.
 */
#include "native/services/updater/release_comment.h"

#include <gtest/gtest.h>

#include "native/services/updater/update_error.h"

namespace kovra::native::updater {
namespace {

TEST(ReleaseComment, NamesTheVersionAndPlatformItWasWrittenFor) {
  const auto comment = releaseComment("1.2.0", "linux-x86_64", 1790000000, "kovra-1.2.0.tar.gz");
  EXPECT_EQ(comment,
            "timestamp:1790000000\tfile:kovra-1.2.0.tar.gz\tversion:1.2.0\tplatform:linux-x86_64");
  EXPECT_NO_THROW(checkReleaseComment(comment, "1.2.0", "linux-x86_64"));
  // Parsing drops the leading "v", so both spellings compare equal.
  EXPECT_NO_THROW(checkReleaseComment(comment, "v1.2.0", "linux-x86_64"));
}

TEST(ReleaseComment, RefusesAnyOtherVersionOrPlatformAndCommentsThatDoNotSay) {
  // Appending a second version field to this one gives two values, which is refused even though
  // one of them is the 99.0.0 asked for.
  const std::string ours = "version:1.2.0\tplatform:linux-x86_64";
  const struct {
    std::string comment;
    std::string version;
    std::string platform;
    // A fragment the error must contain, so that a row cannot pass by being refused for a
    // different reason.
    std::string says;
  } refused[] = {
      {ours, "99.0.0", "linux-x86_64", "signed as version 1.2.0, not the 99.0.0"},
      {ours, "1.2.0", "darwin-aarch64", "signed for linux-x86_64, not darwin-aarch64"},
      {"timestamp:1\tfile:kovra.tar.gz", "1.2.0", "linux-x86_64", "does not name"},
      {"version:1.2.0", "1.2.0", "linux-x86_64", "does not name"},
      {ours + "\tversion:99.0.0", "99.0.0", "linux-x86_64", "does not name"},
      {"xversion:99.0.0\tplatform:linux-x86_64", "99.0.0", "linux-x86_64", "does not name"},
      {"version:1.2.0 platform:linux-x86_64", "1.2.0", "linux-x86_64", "does not name"},
      {"version:\tplatform:linux-x86_64", "1.2.0", "linux-x86_64", "does not name"},
      {"version:banana\tplatform:linux-x86_64", "1.2.0", "linux-x86_64",
       "signed as version banana"},
      {"", "1.2.0", "linux-x86_64", "does not name"},
  };
  for (const auto& [comment, version, platform, says] : refused) {
    try {
      checkReleaseComment(comment, version, platform);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // later rows still run.
      ADD_FAILURE() << "accepted: " << comment;
    } catch (const UpdateError& error) {
      EXPECT_NE(std::string(error.what()).find(says), std::string::npos)
          << comment << " -> " << error.what();
    }
  }
}

}  // namespace
}  // namespace kovra::native::updater
