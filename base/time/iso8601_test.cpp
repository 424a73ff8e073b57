/*
 * Checks parsing against known epoch milliseconds, formatting against exact text, and then a round
 * trip through both.
 */
#include "base/time/iso8601.h"

#include <gtest/gtest.h>

namespace kovra::timefmt {
namespace {

async::TimeMs at(std::int64_t ms) {
  return async::TimeMs(std::chrono::milliseconds(ms));
}

TEST(Iso8601, ReadsTheFormsTheBackendWrites) {
  struct Case {
    const char* text;
    // Empty marks text the parser must refuse.
    std::optional<std::int64_t> ms;
  };
  // Four rows spell the same instant, 1700000000000: with Z, with two offsets and with no zone.
  // The bare date is 80,000 seconds earlier, which is 22:13:20.
  const std::vector<Case> cases = {
      {"2023-11-14T22:13:20Z", 1700000000000},
      {"2023-11-14T22:13:20.5Z", 1700000000500},
      {"2023-11-14T22:13:20.123456+00:00", 1700000000123},
      {"2023-11-15T00:13:20+02:00", 1700000000000},
      {"2023-11-14 20:13:20-02", 1700000000000},
      {"2023-11-14T22:13:20", 1700000000000},
      {"2023-11-14", 1699920000000},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2023-02-30T00:00:00Z", std::nullopt},
      {"2023-11-14T25:00:00Z", std::nullopt},
      {"2023-11-14T22:13:20Zjunk", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parseIso8601(c.text);
    if (c.ms) {
      // ASSERT leaves the test here, since the next line must not dereference an empty optional.
      ASSERT_TRUE(parsed.has_value()) << c.text;
      EXPECT_EQ(*parsed, at(*c.ms)) << c.text;
    } else {
      EXPECT_FALSE(parsed.has_value()) << c.text;
    }
  }
}

TEST(Iso8601, WritesUtcWithMillisecondsAndReadsItBack) {
  EXPECT_EQ(formatIso8601(at(1700000000123)), "2023-11-14T22:13:20.123Z");
  EXPECT_EQ(formatIso8601(at(0)), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(parseIso8601(formatIso8601(at(1234567890987))), at(1234567890987));
}

}  // namespace
}  // namespace kovra::timefmt
