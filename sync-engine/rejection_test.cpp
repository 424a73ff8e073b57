/*
 * Runs classifyRejection over a table of codes and checks the thresholds of the two counted
 * classes.
 */
#include "sync-engine/rejection.h"

#include <gtest/gtest.h>

namespace kovra::sync {
namespace {

TEST(ClassifyRejection, CountsOnlyDataAndPermissionCodes) {
  struct Case {
    std::optional<std::string> code;
    RejectionClass expected;
  };
  // The rows cover lower case and surrounding white space, which are normalized away, then wrong
  // lengths, a character outside the set, well-formed codes of uncounted kinds such as 23505, and
  // an empty or absent code.
  const std::vector<Case> cases = {
      {"22P02", RejectionClass::Data},
      {"22001", RejectionClass::Data},
      {"22p02", RejectionClass::Data},
      {"  22007 ", RejectionClass::Data},
      {"23502", RejectionClass::Data},
      {"42501", RejectionClass::Permission},
      {" 42501\n", RejectionClass::Permission},
      {"2201", RejectionClass::NotCounted},
      {"220011", RejectionClass::NotCounted},
      {"22-01", RejectionClass::NotCounted},
      {"23505", RejectionClass::NotCounted},
      {"23503", RejectionClass::NotCounted},
      {"PGRST116", RejectionClass::NotCounted},
      {"", RejectionClass::NotCounted},
      {std::nullopt, RejectionClass::NotCounted},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classifyRejection(c.code), c.expected) << c.code.value_or("(none)");
  }
  EXPECT_EQ(thresholdOf(RejectionClass::Data), 10);
  EXPECT_EQ(thresholdOf(RejectionClass::Permission), 5);
}

}  // namespace
}  // namespace kovra::sync
