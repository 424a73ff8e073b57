/*
 * Runs the unpacker on archives built in memory and written to temporary folders. One test checks
 * contents and executable bits, one feeds it hostile or damaged archives, and one sets a size
 * limit just below the content. Refusals must arrive as UpdateError, and the escape cases also
 * look for files outside the target.
 */
#include "native/services/updater/build_archive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "native/services/updater/test_archive.h"
#include "native/services/updater/update_error.h"

namespace kovra::native::updater {
namespace {

namespace fs = std::filesystem;
using testing::TarEntry;
using testing::TemporaryFolder;

TEST(BuildArchive, UnpacksFilesAndFoldersWithTheirExecutableBits) {
  TemporaryFolder folder;
  const fs::path archive = folder.path() / "build.tar.gz";
  testing::writeFile(archive, testing::buildArchive("0.2.0"));
  const fs::path target = folder.path() / "out";
  fs::create_directory(target);

  unpackBuildArchive(archive, target);

  EXPECT_EQ(testing::readFile(target / "share/VERSION"), "0.2.0\n");
  EXPECT_EQ(::access((target / "tervala-kovra").c_str(), X_OK), 0);
  // access returns nonzero here because a plain file must not become executable.
  EXPECT_NE(::access((target / "share/VERSION").c_str(), X_OK), 0);
  EXPECT_EQ(testing::runProgram(target / "tervala-kovra"), "0.2.0");
}

TEST(BuildArchive, RefusesEveryEntryThatCouldReachOutsideItsFolderOrIsNotAFile) {
  struct Case {
    const char* name;
    std::string archive;
  };
  const std::string whole = testing::buildArchive("0.2.0");
  std::string damagedHeader = testing::tarGz({{.name = "tervala-kovra", .content = "x"}});
  // The symbolic link case adds a file beneath the link, so an unpacker that created the link
  // would write through it. The last three cases fail while the compressed stream is being read,
  // not on an entry's name or type.
  const std::vector<Case> cases = {
      {"climbs out", testing::tarGz({{.name = "../escaped", .content = "x"}})},
      {"climbs out from a subfolder",
       testing::tarGz({{.name = "share/../../escaped", .content = "x"}})},
      {"absolute path", testing::tarGz({{.name = "/tmp/kovra-escaped", .content = "x"}})},
      {"symbolic link", testing::tarGz({{.name = "share", .type = '2', .linkTarget = "/tmp"},
                                        {.name = "share/escaped", .content = "x"}})},
      {"hard link", testing::tarGz({{.name = "passwd", .type = '1', .linkTarget = "/etc/passwd"}})},
      {"device", testing::tarGz({{.name = "null", .type = '3'}})},
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"not gzip", "tervala-kovra plain text"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps leftovers of one refusal from affecting the next.
    TemporaryFolder folder;
    const fs::path archive = folder.path() / "build.tar.gz";
    testing::writeFile(archive, c.archive);
    // The target lies two levels down so that an escape stays inside the temporary folder: from
    // inner/out, both "../escaped" and "share/../../escaped" lead to inner/escaped.
    const fs::path target = folder.path() / "inner" / "out";
    fs::create_directories(target);
    EXPECT_THROW(unpackBuildArchive(archive, target), UpdateError) << c.name;
    EXPECT_FALSE(fs::exists(folder.path() / "inner" / "escaped")) << c.name;
    EXPECT_FALSE(fs::exists(folder.path() / "escaped")) << c.name;
  }
  // The absolute path would ignore the target altogether, so it is looked for at its own place.
  EXPECT_FALSE(fs::exists("/tmp/kovra-escaped"));
}

TEST(BuildArchive, RefusesAnArchiveThatUnpacksToMoreThanTheLimit) {
  TemporaryFolder folder;
  const fs::path archive = folder.path() / "build.tar.gz";
  testing::writeFile(archive, testing::tarGz({{.name = "big", .content = std::string(4096, 'b')}}));
  fs::create_directory(folder.path() / "out");
  // The file's 4096 bytes are one more than the limit of 4095; a total equal to the limit would
  // pass.
  EXPECT_THROW(unpackBuildArchive(archive, folder.path() / "out", UnpackLimits{.totalBytes = 4095}),
               UpdateError);
}

}  // namespace
}  // namespace kovra::native::updater
