/*
 * Checks which object names isValidObjectName() accepts, including its treatment of non-ASCII
 * letters, empty or dotted segments, backslashes and control characters.
 */
#include "local-backend/storage/storage_service.h"

#include <gtest/gtest.h>

namespace kovra::localbackend {
namespace {

TEST(StorageObjectName, OnlyPlainRelativePathsAreObjectNames) {
  for (const char* good : {"u1/avatar.png", "a", "u1/sub/b.webp", "ñandú/foto.jpg"}) {
    EXPECT_TRUE(isValidObjectName(good)) << good;
  }
  for (const char* bad :
       {"", "/u1/a.png", "u1//a.png", "u1/", "../a", "u1/../a", "./a", "u1\\a", "a\nb"}) {
    EXPECT_FALSE(isValidObjectName(bad)) << bad;
  }
  // One byte over the limit of 1024.
  EXPECT_FALSE(isValidObjectName(std::string(1025, 'a')));
}

}  // namespace
}  // namespace kovra::localbackend
