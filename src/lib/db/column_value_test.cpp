/*
 * Checks how stored values read back as integers and times, mainly at the edges: rounding below
 * zero, text that is not a number, and values outside the 64-bit range.
 */
#include "src/lib/db/column_value.h"

#include <gtest/gtest.h>

#include <limits>

namespace kovra::db {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(ColumnValueTest, StoredNumbersReadAsWholeNumbersRoundedDown) {
  struct Case {
    SqlValue stored;
    std::int64_t read;
  };
  // Rounding goes down, not towards zero, so -2.1 gives -3. Text must be numeric to its end, so
  // "12 kg" gives 0. 2^63 is one past the largest integer and gives 0, while -2^63 fits exactly.
  const Case cases[] = {
      {std::int64_t{42}, 42},
      {2.9, 2},
      {-2.1, -3},
      {std::string("17"), 17},
      {std::string("62.5"), 62},
      {std::string("12 kg"), 0},
      {SqlValue(), 0},
      // Beyond 64 bits (only in a damaged mirror): these used to overflow.
      {1e300, 0},
      {std::string("-1e300"), 0},
      {9223372036854775808.0, 0},
      {-9223372036854775808.0, kMin},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fromSql<std::int64_t>(c.stored), c.read) << detail::text(c.stored);
}

TEST(ColumnValueTest, TimesAreWholeSecondsAndTheFarthestOnesAreClamped) {
  const TimeMs time{std::chrono::milliseconds(1'700'000'000'999)};
  EXPECT_EQ(std::get<std::int64_t>(toSql(time)), 1'700'000'000);
  EXPECT_EQ(fromSql<TimeMs>(toSql(time)).time_since_epoch().count(), 1'700'000'000'000);
  EXPECT_EQ(toEpochSeconds(TimeMs{std::chrono::milliseconds(-1)}), -1);
  // Seconds whose milliseconds overflowed read as the farthest time there is.
  EXPECT_EQ(fromSql<TimeMs>(SqlValue(kMax)).time_since_epoch().count(), kMax / 1000 * 1000);
  EXPECT_EQ(fromSql<TimeMs>(SqlValue(kMin)).time_since_epoch().count(), -(kMax / 1000 * 1000));
  EXPECT_EQ(toEpochSeconds(fromSql<TimeMs>(SqlValue(kMin))), -(kMax / 1000));
  // Division truncates towards zero and leaves a remainder of -808, so rounding down takes one
  // more second off.
  EXPECT_EQ(toEpochSeconds(TimeMs{std::chrono::milliseconds(kMin)}), kMin / 1000 - 1);
}

}  // namespace
}  // namespace kovra::db
