/*
 * Checks a sign and verify round trip, then a table of bad tokens that must each be refused with
 * one particular JwtProblem. All times are offsets from a fixed kNow passed in as the current
 * time, so the results do not depend on the real clock.
 */
#include "local-backend/auth/jwt.h"

#include <gtest/gtest.h>

#include "local-backend/common/random_token.h"

namespace kovra::localbackend {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;

TEST(Jwt, ASignedTokenVerifiesWithItsClaims) {
  const auto token =
      signJwt({{"sub", "u1"}, {"role", "authenticated"}, {"exp", kNow + 60}}, "secret");
  const auto check = verifyJwt(token, "secret", kNow);
  ASSERT_TRUE(check.claims);
  EXPECT_EQ((*check.claims)["sub"], "u1");
}

TEST(Jwt, TamperedForeignExpiredAndUnsignedTokensAreRefused) {
  const auto token = signJwt({{"sub", "u1"}, {"exp", kNow + 60}}, "secret");
  // The signature of one token on the claims of another.
  const auto forged = signJwt({{"sub", "u2"}, {"exp", kNow + 60}}, "secret");
  // Both substrings split at the last dot, and the dot comes with the signature, so the result
  // still has three well-formed parts.
  const std::string tampered = forged.substr(0, forged.rfind('.')) + token.substr(token.rfind('.'));
  // The closing dot supplies an empty third part, so the token gets past the shape check. It has
  // no exp either, but the algorithm is tested earlier and decides the outcome.
  const std::string unsigned_ =
      base64UrlEncode(R"({"alg":"none"})") + "." + base64UrlEncode(R"({"sub":"u1"})") + ".";
  struct Case {
    const char* label;
    std::string token;
    std::string secret;
    std::int64_t now;
    JwtProblem problem;
  };
  // The expired case runs at kNow + 61 against an exp of kNow + 60, one second too late.
  const std::vector<Case> cases = {
      {"tampered", tampered, "secret", kNow, JwtProblem::BadSignature},
      {"other secret", token, "other", kNow, JwtProblem::BadSignature},
      {"expired", token, "secret", kNow + 61, JwtProblem::Expired},
      {"alg none", unsigned_, "secret", kNow, JwtProblem::UnsupportedAlgorithm},
      {"two parts", "abc.def", "secret", kNow, JwtProblem::Malformed},
      {"not base64", "a$b.c$d.e$f", "secret", kNow, JwtProblem::Malformed},
      {"no expiry", signJwt({{"sub", "u1"}, {"role", "authenticated"}}, "secret"), "secret", kNow,
       JwtProblem::NoExpiry},
      {"expiry not a number", signJwt({{"sub", "u1"}, {"exp", "never"}}, "secret"), "secret", kNow,
       JwtProblem::Malformed},
  };
  for (const auto& testCase : cases) {
    const auto check = verifyJwt(testCase.token, testCase.secret, testCase.now);
    EXPECT_FALSE(check.claims) << testCase.label;
    EXPECT_EQ(check.problem, testCase.problem) << testCase.label;
  }
}

}  // namespace
}  // namespace kovra::localbackend
