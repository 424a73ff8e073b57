/*
 * Runs installBuild on real folders and small archives made in the test, then looks at what is
 * left on disk. Each test starts from an installed 0.1.3 build in a temporary folder, and the
 * outcome is read by running the installed program, whose output is its version. Refused installs
 * must leave that program and its neighbours as they were, while accepted ones must replace the
 * whole folder.
 */
#include "native/services/updater/build_install.h"

#include <gtest/gtest.h>

#include "native/services/updater/test_archive.h"
#include "native/services/updater/update_error.h"

namespace kovra::native::updater {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// The file old-only is in the installed folder but in none of the complete builds installed here,
// so its presence or absence tells whether the folder was exchanged. folder_ must stay declared
// before target_, whose initializer uses its path.
class BuildInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::makeInstalledBuild(target_.folder, "0.1.3");
    testing::writeFile(target_.folder / "old-only", "gone after an update");
  }

  // The counter gives each archive its own file name, so several can be made within one test.
  fs::path archiveOf(const std::string& bytes) {
    const fs::path path = folder_.path() / ("archive-" + std::to_string(++archives_) + ".tar.gz");
    testing::writeFile(path, bytes);
    return path;
  }
  std::string runningVersion() { return testing::runProgram(target_.folder / "tervala-kovra"); }

  TemporaryFolder folder_;
  InstallTarget target_{.folder = folder_.path() / "tervala-kovra"};
  int archives_ = 0;
};

TEST_F(BuildInstall, SwapsTheNewBuildInWholeAndLeavesNothingBeside) {
  installBuild(archiveOf(testing::buildArchive("0.2.0")), target_, "0.2.0");

  EXPECT_EQ(runningVersion(), "0.2.0");
  EXPECT_EQ(testing::readFile(target_.folder / "share/VERSION"), "0.2.0\n");
  // Unpacking over the old folder would have kept this file; only an exchange of whole folders
  // removes it.
  EXPECT_FALSE(fs::exists(target_.folder / "old-only"));
  EXPECT_FALSE(fs::exists(stagingFolder(target_)));
}

TEST_F(BuildInstall, AnInstallCutShortLeavesTheInstalledBuildWhichStillStarts) {
  const std::string whole = testing::buildArchive("0.2.0");
  // Dropping the last 30 bytes leaves a damaged archive, so the failure comes while the staging
  // folder exists and its cleanup is exercised.
  EXPECT_THROW(installBuild(archiveOf(whole.substr(0, whole.size() - 30)), target_, "0.2.0"),
               UpdateError);

  EXPECT_EQ(runningVersion(), "0.1.3");
  EXPECT_TRUE(fs::exists(target_.folder / "old-only"));
  EXPECT_FALSE(fs::exists(stagingFolder(target_)));
}

TEST_F(BuildInstall, WhatAKilledInstallLeftBesideIsClearedByTheNextOne) {
  // A process killed while unpacking leaves a half-filled side folder.
  fs::create_directory(stagingFolder(target_));
  // If this folder were not cleared first, creating the staging folder would fail and the install
  // below would throw.
  testing::writeFile(stagingFolder(target_) / "tervala-kovra", "#!/bin/sh\necho half\n");
  EXPECT_EQ(runningVersion(), "0.1.3");

  installBuild(archiveOf(testing::buildArchive("0.2.0")), target_, "0.2.0");
  EXPECT_EQ(runningVersion(), "0.2.0");
  EXPECT_FALSE(fs::exists(stagingFolder(target_)));
}

TEST_F(BuildInstall, AnArchiveWithoutTheProgramOrClimbingOutIsNotSwappedIn) {
  // In order: no program, a program with mode 0644 that cannot be executed, no marker, and an
  // entry that climbs out of the staging folder. From there, ../tervala-kovra/old-only is the
  // installed build's own file. That last archive has no marker either, so the exception alone
  // proves little; the check of old-only's content shows that nothing was written outside.
  const std::vector<std::string> refused = {
      testing::tarGz({{.name = "README", .content = "no program"}}),
      testing::tarGz({{.name = "tervala-kovra", .content = "not runnable", .mode = 0644},
                      {.name = ".tervala-kovra-build", .content = "0.2.0"}}),
      testing::tarGz({{.name = "tervala-kovra", .content = "#!/bin/sh\n", .mode = 0755}}),
      testing::tarGz({{.name = "tervala-kovra", .content = "#!/bin/sh\n", .mode = 0755},
                      {.name = "../tervala-kovra/old-only", .content = "overwritten"}}),
  };
  for (const auto& archive : refused) {
    EXPECT_THROW(installBuild(archiveOf(archive), target_, "0.2.0"), UpdateError);
    EXPECT_EQ(runningVersion(), "0.1.3");
    EXPECT_EQ(testing::readFile(target_.folder / "old-only"), "gone after an update");
  }
}

// An old build relabelled: the marker inside says what it really is.
TEST_F(BuildInstall, ABuildWhoseOwnVersionIsNotTheOfferedOneIsNotSwappedIn) {
  // The first pair offers a 0.1.0 build as 99.0.0, the second has an empty marker, and in the
  // third the build is sound but the offered text does not parse as a version.
  const std::pair<std::string, std::string> refused[] = {
      {testing::buildArchive("0.1.0"), "99.0.0"},
      {testing::tarGz({{.name = "tervala-kovra", .content = "#!/bin/sh\n", .mode = 0755},
                       {.name = ".tervala-kovra-build", .content = ""}}),
       "0.2.0"},
      {testing::buildArchive("0.2.0"), "not a version"},
  };
  for (const auto& [archive, offered] : refused) {
    EXPECT_THROW(installBuild(archiveOf(archive), target_, offered), UpdateError) << offered;
    EXPECT_EQ(runningVersion(), "0.1.3");
    EXPECT_FALSE(fs::exists(stagingFolder(target_)));
  }
  // A leading "v" in the offered version is no mismatch, as both sides are parsed before
  // comparing.
  installBuild(archiveOf(testing::buildArchive("0.2.0")), target_, "v0.2.0");
  EXPECT_EQ(runningVersion(), "0.2.0");
}

TEST_F(BuildInstall, NeverReplacesAFolderThatIsNotAnInstalledBuild) {
  // A program run from a development tree: the program is there, the marker is not.
  InstallTarget tree{.folder = folder_.path() / "build"};
  fs::create_directory(tree.folder);
  testing::writeFile(tree.folder / "tervala-kovra", "#!/bin/sh\necho dev\n");
  testing::writeFile(tree.folder / "CMakeCache.txt", "kept");
  // This folder has neither program nor marker, while the tree above lacks only the marker.
  InstallTarget empty{.folder = folder_.path() / "not-an-install"};
  fs::create_directory(empty.folder);

  for (const auto& target : {tree, empty}) {
    EXPECT_THROW(installBuild(archiveOf(testing::buildArchive("0.2.0")), target, "0.2.0"),
                 UpdateError);
    EXPECT_FALSE(fs::exists(target.folder / "share"));
  }
  EXPECT_EQ(testing::readFile(tree.folder / "CMakeCache.txt"), "kept");
}

}  // namespace
}  // namespace kovra::native::updater
