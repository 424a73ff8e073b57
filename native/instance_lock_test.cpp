/*
 * Holds the lock in one scope, asks for it again inside and after that scope, and then asks under
 * a path where no folder can be made.
 */
#include "native/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_directory.h"

namespace kovra::native {
namespace {

TEST(InstanceLock, IsHeldByOneOwnerAtATimeAndFreedWithIt) {
  kovra::testing::TempDirectory home;
  const auto file = home.path() / "config" / "instance.lock";
  {
    auto first = InstanceLock::acquire(file);
    ASSERT_TRUE(first.has_value());
    // Both requests come from one process, so the refusal has to tell apart two openings of the
    // file, not two processes.
    EXPECT_FALSE(InstanceLock::acquire(file).has_value()) << "a second owner got the lock";
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
  }
  EXPECT_TRUE(InstanceLock::acquire(file).has_value()) << "the lock outlived its owner";
}

TEST(InstanceLock, AFolderThatCannotHoldTheFileIsAnError) {
  kovra::testing::TempDirectory home;
  const auto notAFolder = home.path() / "plain-file";
  std::FILE* created = std::fopen(notAFolder.c_str(), "w");
  ASSERT_NE(created, nullptr);
  std::fclose(created);
  // The parent is a regular file, so the lock file cannot be created below it.
  EXPECT_THROW(InstanceLock::acquire(notAFolder / "instance.lock"), std::system_error);
}

}  // namespace
}  // namespace kovra::native
