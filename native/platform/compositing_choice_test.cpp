/*
 * Fills temporary folders with chosen entry names and checks which of them are taken for a GPU.
 */
#include "native/platform/compositing_choice.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_directory.h"

namespace kovra::native::platform {
namespace {

TEST(CompositingChoice, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    std::vector<std::string> entries;
    bool expected;
  };
  const std::vector<Case> cases{
      {{}, false},
      {{"card0"}, false},  // a display controller without rendering
      {{"card0", "renderD128"}, true},
      {{"by-path", "renderD129"}, true},
  };
  for (const auto& [entries, expected] : cases) {
    // A folder for each case, so entries of one cannot count in the next. Plain files are enough,
    // since only names are compared.
    kovra::testing::TempDirectory dri;
    for (const auto& entry : entries)
      std::ofstream(dri.path() / entry).put('\n');
    EXPECT_EQ(hasGpuRenderNode(dri.path()), expected) << ::testing::PrintToString(entries);
  }
}

TEST(CompositingChoice, AMissingDeviceFolderMeansNoGpu) {
  kovra::testing::TempDirectory root;
  EXPECT_FALSE(hasGpuRenderNode(root.path() / "dri"));
}

}  // namespace
}  // namespace kovra::native::platform
