/*
 * Checks how a session's expiry is chosen and converted, with a fixed current time so that sums
 * are exact, and tests the number conversion at the edges of 64 bits.
 */
#include "backend/auth/session.h"

#include <gtest/gtest.h>

#include <limits>

namespace kovra::backend {
namespace {

using nlohmann::json;

constexpr std::int64_t kNow = 1'700'000'000;

json tokenAnswer(json expiry) {
  json answer = {{"access_token", "a"}, {"refresh_token", "r"}, {"user", {{"id", "u1"}}}};
  // Merges the expiry keys into an answer that is otherwise complete, so the expiry alone decides
  // whether a case parses.
  answer.update(expiry);
  return answer;
}

TEST(SessionTest, TheExpiryIsReadFromAnAbsoluteTimeOrFromSecondsLeft) {
  struct Case {
    json expiry;
    std::optional<std::int64_t> expiresAt;
  };
  // With both keys numeric the absolute time wins, giving 5. The smallest 64-bit value still
  // parses as expires_in, because adding the positive kNow moves it away from the limit.
  const Case cases[] = {
      {{{"expires_at", 1'700'003'600}}, 1'700'003'600},
      {{{"expires_at", 1'700'003'600.9}}, 1'700'003'600},
      {{{"expires_in", 3600}}, kNow + 3600},
      {{{"expires_at", 5}, {"expires_in", 3600}}, 5},
      {{{"expires_at", "soon"}, {"expires_in", 60}}, kNow + 60},
      {json::object(), std::nullopt},
      // Beyond 64 bits, or past the end of time once added: these used to
      // overflow.
      {{{"expires_at", 1e300}}, std::nullopt},
      {{{"expires_at", 18446744073709551615u}}, std::nullopt},
      {{{"expires_in", std::numeric_limits<std::int64_t>::max()}}, std::nullopt},
      {{{"expires_in", std::numeric_limits<std::int64_t>::min()}},
       kNow + std::numeric_limits<std::int64_t>::min()},
      {{{"expires_in", -1e300}}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto session = Session::fromJson(tokenAnswer(c.expiry), kNow);
    ASSERT_EQ(session.has_value(), c.expiresAt.has_value()) << c.expiry;
    if (session) {
      EXPECT_EQ(session->expiresAt, *c.expiresAt) << c.expiry;
    }
  }
}

TEST(SessionTest, WholeSecondsAreNumbersThatFitSixtyFourBits) {
  EXPECT_EQ(wholeSecondsOf(json(42)), 42);
  // The fraction is cut towards zero, so the result is -42 and not -43.
  EXPECT_EQ(wholeSecondsOf(json(-42.7)), -42);
  // 2^63 is about 9.223e18, so 9.2e18 fits and 9.3e18 does not.
  EXPECT_EQ(wholeSecondsOf(json(9.2e18)), 9'200'000'000'000'000'000);
  EXPECT_EQ(wholeSecondsOf(json(9.3e18)), std::nullopt);
  EXPECT_EQ(wholeSecondsOf(json("42")), std::nullopt);
  EXPECT_EQ(wholeSecondsOf(json(nullptr)), std::nullopt);
}

}  // namespace
}  // namespace kovra::backend
