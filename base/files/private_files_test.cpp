/*
 * Runs the permission functions on real files in a temporary directory and reads the mode bits
 * back. Paths that start out missing show what creation gives; paths first opened up to 0777 show
 * that an existing mode is narrowed. GoogleTest builds a new fixture for each test, so no test
 * sees another's files.
 */
#include "base/files/private_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/file_mode.h"
#include "tests/support/temp_directory.h"

namespace kovra::files {
namespace {

namespace fs = std::filesystem;

using testing::fileModeOf;
using testing::OpenUmask;

class PrivateFiles : public ::testing::Test {
 protected:
  testing::TempDirectory dir_;
  OpenUmask umask_;
};

TEST_F(PrivateFiles, ADirectoryIsTheOwnersAloneEvenWhenItExisted) {
  const auto fresh = dir_.path() / "a" / "config";
  createPrivateDirectory(fresh);
  EXPECT_EQ(fileModeOf(fresh), 0700u);

  const auto existing = dir_.path() / "open";
  fs::create_directory(existing);
  // With 0777 set first, the 0700 read below can only come from the call under test.
  fs::permissions(existing, fs::perms::all);
  createPrivateDirectory(existing);
  EXPECT_EQ(fileModeOf(existing), 0700u);
}

TEST_F(PrivateFiles, AFileIsCreatedOrNarrowedTo0600AndKeepsItsBytes) {
  const auto fresh = dir_.path() / "fresh.db";
  createPrivateFile(fresh);
  EXPECT_EQ(fileModeOf(fresh), 0600u);
  EXPECT_EQ(fs::file_size(fresh), 0u);

  const auto existing = dir_.path() / "old.db";
  // The temporary stream closes at the end of this statement, so its four bytes are written before
  // mode and size are checked.
  std::ofstream(existing) << "rows";
  fs::permissions(existing, fs::perms::all);
  createPrivateFile(existing);
  EXPECT_EQ(fileModeOf(existing), 0600u);
  EXPECT_EQ(fs::file_size(existing), 4u);

  const auto wal = dir_.path() / "old.db-wal";
  std::ofstream(wal) << "frames";
  fs::permissions(wal, fs::perms::all);
  restrictToOwner(wal);
  EXPECT_EQ(fileModeOf(wal), 0600u);
  EXPECT_NO_THROW(restrictToOwner(dir_.path() / "missing-wal"));
  EXPECT_FALSE(fs::exists(dir_.path() / "missing-wal"));
}

TEST_F(PrivateFiles, ALinkIsNeitherFollowedNorChanged) {
  const auto target = dir_.path() / "elsewhere";
  std::ofstream(target) << "not ours";
  fs::permissions(target, fs::perms::all);
  const auto link = dir_.path() / "vantelo.db";
  fs::create_symlink(target, link);
  EXPECT_THROW(createPrivateFile(link), fs::filesystem_error);
  // Unlike createPrivateFile, this call is expected to pass over the link without throwing; the
  // target keeping 0777 shows neither call reached through it.
  restrictToOwner(link);
  EXPECT_EQ(fileModeOf(target), 0777u);
}

}  // namespace
}  // namespace kovra::files
