/*
 * Pins the rounding and the unit limits of waitText with a table of waits.
 */
#include "backend/errors/wait_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace kovra::backend {
namespace {

TEST(WaitText, RoundsUpToSecondsMinutesOrHours) {
  struct Case {
    double seconds;
    const char* expected;
  };
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  // Values on both sides of each limit matter most: 60 already reads "1 min" and 3600 "1 h", while
  // 3601 / 3600 is just above 1 and becomes "2 h". Zero, negative, infinite and NaN waits share "1
  // s".
  const Case cases[] = {
      {59.2, "60 s"},     {61, "2 min"},
      {3600, "1 h"},      {45, "45 s"},
      {0.2, "1 s"},       {60, "1 min"},
      {90, "2 min"},      {3599, "60 min"},
      {3601, "2 h"},      {86400, "24 h"},
      {0, "1 s"},         {-3, "1 s"},
      {kInfinity, "1 s"}, {std::numeric_limits<double>::quiet_NaN(), "1 s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(waitText(c.seconds), c.expected) << c.seconds;
  }
}

}  // namespace
}  // namespace kovra::backend
