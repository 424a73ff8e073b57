#include "src/lib/syncService/server_rows.h"

#include <gtest/gtest.h>

#include <limits>

namespace kovra::sync_service {
namespace {

using nlohmann::json;

TEST(ServerRowsTest, AWholeNumberIsReadOnlyWhenItFitsSixtyFourBits) {
  struct Case {
    const char* row;
    std::optional<std::int64_t> read;
  };
  const Case cases[] = {
      {R"({"n": 12})", 12},
      {R"({"n": -3})", -3},
      {R"({"n": 4.0})", 4},
      {R"({"n": 4.5})", std::nullopt},
      {R"({"n": "4"})", std::nullopt},
      {R"({"n": null})", std::nullopt},
      {R"({"n": 9223372036854775807})", 9223372036854775807},
      {R"({"n": -9223372036854775808})", std::numeric_limits<std::int64_t>::min()},
      // Too large: these used to wrap round or overflow the conversion.
      {R"({"n": 9223372036854775808})", std::nullopt},
      {R"({"n": 18446744073709551615})", std::nullopt},
      {R"({"n": 9.223372036854775807e18})", std::nullopt},
      {R"({"n": -9.3e18})", std::nullopt},
      {R"({"n": 1e300})", std::nullopt},
      {R"({"n": -1e300})", std::nullopt},
  };
  for (const auto& c : cases) {
    const json row = json::parse(c.row);
    EXPECT_EQ(optionalInteger(row, "n"), c.read) << c.row;
    if (c.read) {
      EXPECT_EQ(requireInteger(row, "n"), *c.read) << c.row;
    } else {
      EXPECT_THROW(requireInteger(row, "n"), MalformedRow) << c.row;
    }
  }
}

TEST(ServerRowsTest, NumbersForTextColumnsAreKeptAsTheirText) {
  const json row = json::parse(R"({"w": 62.5, "r": 10, "s": "8-10", "b": true})");
  EXPECT_EQ(optionalText(row, "w"), "62.5");
  EXPECT_EQ(optionalText(row, "r"), "10");
  EXPECT_EQ(optionalText(row, "s"), "8-10");
  EXPECT_EQ(optionalText(row, "b"), std::nullopt);
  EXPECT_THROW(requireText(row, "w"), MalformedRow);
}

TEST(ServerRowsTest, ARowThatIsNoObjectLacksEveryField) {
  for (const char* text : {"[1]", "\"id\"", "null", "7"}) {
    const json row = json::parse(text);
    EXPECT_THROW(requireText(row, "id"), MalformedRow) << text;
    EXPECT_EQ(optionalInteger(row, "id"), std::nullopt) << text;
    EXPECT_EQ(optionalTime(row, "id"), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace kovra::sync_service
