/*
 * Pins the redaction functions with literal inputs and the exact output each must give. Free text,
 * field names, JSON trees, user objects and addresses have their own tests, and inputs that must
 * survive unchanged stand beside those that must be cut. Expected strings cover the surrounding
 * characters too, so a pattern that takes one quote, separator or full stop too many fails as
 * surely as one that takes too little.
 */
#include "backend/error_reporting/redaction.h"

#include <gtest/gtest.h>

#include <string>

namespace kovra::backend {
namespace {

// Adjacent literals join into one token of three parts separated by dots. A case below cuts it at
// its last dot to show that the first two parts alone are still replaced.
constexpr const char* kJwt =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJ1MSIsInJvbGUiOiJhdXRoZW50aWNhdGVkIn0."
    "c2lnbmF0dXJlX2Jhc2U2NHVybC1fOQ";

struct TextCase {
  std::string text;
  std::string expected;
};

TEST(RedactText, ReplacesTokensCredentialsAndEmailAddresses) {
  const std::string jwt = kJwt;
  // Several cases fix where a match must end. An escaped quote does not end the password value, in
  // JSON that is itself escaped the closing backslash stays, and "&" stops access_token so that
  // expires_in=3600 survives. The full stop after jane.doe's address also remains, as does port
  // 5432 once the user and password are gone. The case with \xff and \xc3 needs matching on bytes,
  // since it is not valid UTF-8.
  const TextCase cases[] = {
      {"Authorization: Bearer sb-token_123.abc/+=", "Authorization: Bearer [redacted]"},
      {"sent bearer " + jwt + " to the server", "sent bearer [redacted] to the server"},
      {"authorization=Basic dXNlcjpwYXNz", "authorization=Basic [redacted]"},
      {"JWT " + jwt + " expired", "JWT [redacted] expired"},
      {"token:" + jwt, "token:[redacted]"},
      {"apikey " + jwt.substr(0, jwt.rfind('.')), "apikey [redacted]"},
      {R"({"email":"ann@example.com","password":"hunter 2 \"quoted\""})",
       R"({"email":"[redacted]","password":"[redacted]"})"},
      {R"(body {\"password\":\"s3cret\",\"remember\":true})",
       R"(body {\"password\":\"[redacted]\",\"remember\":true})"},
      {"access_token=abc123&refresh_token=def456&expires_in=3600",
       "access_token=[redacted]&refresh_token=[redacted]&expires_in=3600"},
      {"apikey: sb_publishable_x1, api_key='k2', X-Api-Key=k3",
       "apikey: [redacted], api_key='[redacted]', X-Api-Key=[redacted]"},
      {"refreshToken: 'r-1' accessToken=a-1", "refreshToken: '[redacted]' accessToken=[redacted]"},
      {"No user found for jane.doe+pt@example.co.uk.", "No user found for [redacted]."},
      {"GET https://x.supabase.co/rest/v1/routines?select=*&apikey=abc#frag failed",
       "GET https://x.supabase.co/rest/v1/routines failed"},
      {"opened com.brindlework.tervala.kovra.desktop://auth/callback#access_token=a&type=signup",
       "opened com.brindlework.tervala.kovra.desktop://auth/callback"},
      {"https://user:pw@db.example.com:5432/app?sslmode=require",
       "https://[redacted]@db.example.com:5432/app"},
      {"https://example.com/invite/ann@example.com", "https://example.com/invite/[redacted]"},
      {"\xff\xfe password=abc \xc3", "\xff\xfe password=[redacted] \xc3"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(redactText(c.text), c.expected) << c.text;
}

TEST(RedactText, LeavesOrdinaryTextAlone) {
  // Near misses that a looser pattern would damage: "Basic" followed by an ordinary word,
  // "token_type", whose name does not end in "token", and a release name that holds "@" but no
  // e-mail address. An address with nothing to strip and an empty text must come back as they are.
  for (const char* text : {
           "Routine not found",
           "Invalid login credentials",
           "Basic plan limit reached",
           "3 tokens left; token_type: bearer",
           "release kovra-desktop@0.1.3",
           "duplicate key value violates unique constraint \"routines_pkey\"",
           "https://x.supabase.co/rest/v1/routines",
           "",
       }) {
    EXPECT_EQ(redactText(text), text);
  }
}

TEST(RedactText, SearchesLongTextsToTheEnd) {
  // Long runs of a letter, a dot or a space make a pattern that backtracks at every start costly.
  // Had the search given up, the whole text would be replaced, so finding the filler intact proves
  // that it reached the secrets at the end.
  for (const std::string& filler :
       {std::string(300'000, 'x'), std::string(300'000, '.'), std::string(300'000, ' ')}) {
    std::string redacted = redactText(filler + " ann@example.com password=p");
    EXPECT_EQ(redacted, filler + " [redacted] password=[redacted]");
  }
}

TEST(IsSensitiveFieldName, CredentialAndEmailFieldsInAnyNamingStyle) {
  for (const char* name :
       {"password", "new_password", "access_token", "refreshToken", "provider_refresh_token",
        "apikey", "api_key", "X-Api-Key", "Authorization", "client_secret", "code_verifier",
        "Cookie", "email", "invitee_email", "contactEmail", "credentials"}) {
    EXPECT_TRUE(isSensitiveFieldName(name)) << name;
  }
  // A sensitive word must end the name: "emailConfirmedAt" only starts with one. The plural
  // "tokens" is not sensitive, although "credentials" is.
  for (const char* name : {"id", "token_type", "expires_in", "message", "hint", "emailConfirmedAt",
                           "full_name", "status", "tokens"}) {
    EXPECT_FALSE(isSensitiveFieldName(name)) << name;
  }
}

TEST(RedactJson, RedactsSensitiveFieldsAtAnyDepthAndReducesUsersToTheirId) {
  // The raw string is split to insert the token. Its first piece is wrapped in std::string because
  // two character pointers cannot be added.
  const nlohmann::json value = nlohmann::json::parse(std::string(R"({
    "session": {
      "access_token": ")") + kJwt + R"(",
      "refresh_token": "r-123",
      "token_type": "bearer",
      "expires_in": 3600,
      "user": {"id": "u-1", "email": "ann@example.com", "user_metadata": {"full_name": "Ann"}}
    },
    "headers": {"apikey": 42, "Authorization": "Bearer abc", "X-Client-Info": "supabase-js"},
    "items": [{"password": {"nested": true}}, {"note": "write to ann@example.com"}],
    "owner": {"user": {"email": "no-id@example.com"}},
    "count": 3, "ok": true, "nothing": null
  })");
  // A sensitive name decides alone, whatever the value's type: the number 42 and the nested
  // password object both become the placeholder string. The "user" without an id turns into null
  // rather than an empty object, while other numbers, booleans and nulls keep their types.
  const nlohmann::json expected = nlohmann::json::parse(R"({
    "session": {
      "access_token": "[redacted]",
      "refresh_token": "[redacted]",
      "token_type": "bearer",
      "expires_in": 3600,
      "user": {"id": "u-1"}
    },
    "headers": {"apikey": "[redacted]", "Authorization": "[redacted]",
                "X-Client-Info": "supabase-js"},
    "items": [{"password": "[redacted]"}, {"note": "write to [redacted]"}],
    "owner": {"user": null},
    "count": 3, "ok": true, "nothing": null
  })");
  EXPECT_EQ(redactJson(value), expected);
}

TEST(ReducedUser, KeepsOnlyTheId) {
  EXPECT_EQ(reducedUser({{"id", "u-1"}, {"email", "ann@example.com"}, {"name", "Ann"}}),
            nlohmann::json({{"id", "u-1"}}));
  // A numeric id stays a number and is not turned into text.
  EXPECT_EQ(reducedUser({{"id", 7}, {"username", "ann"}}), nlohmann::json({{"id", 7}}));
  EXPECT_EQ(reducedUser({{"email", "ann@example.com"}}), nullptr);
  EXPECT_EQ(reducedUser(nullptr), nullptr);
  // A bare string is not taken for an id, even when it looks like one.
  EXPECT_EQ(reducedUser("u-1"), nullptr);
}

TEST(RedactAddress, DropsQueryFragmentAndCredentials) {
  EXPECT_EQ(redactAddress("https://x.supabase.co/auth/v1/token?grant_type=refresh_token#x"),
            "https://x.supabase.co/auth/v1/token");
  // A path without scheme or host loses its query in the same way.
  EXPECT_EQ(redactAddress("/clients/c-1?tab=logs&email=ann@example.com"), "/clients/c-1");
  EXPECT_EQ(redactAddress("https://ann:pw@example.com/a#b"), "https://[redacted]@example.com/a");
  EXPECT_EQ(redactAddress("/routines/r-1"), "/routines/r-1");
}

// Covers text that gives no field name to go by. The quoted row contains "(left)", so the match
// must not stop at the first closing parenthesis. The replaced path segments mix letters and
// digits over 22 and 24 characters, while "exercise_set_logs", with 17 characters and no digit,
// must stay.
TEST(RedactText, DropsTheRowAFailureQuotesAndPathSegmentsThatLookLikeTokens) {
  const TextCase cases[] = {
      {"new row violates check constraint. Failing row contains (r-1, u-1, Ann Smith, "
       "knee (left) hurts, null).",
       "new row violates check constraint. Failing row contains ([redacted])."},
      {"https://backend.test/storage/v1/object/sign/avatars/u1/a.png/9f8e7d6c5b4a3928ZZ17x6 failed",
       "https://backend.test/storage/v1/object/sign/avatars/u1/a.png/[redacted] failed"},
      {"GET https://backend.test/auth/v1/verify/abcdefghij0123456789klmn/next",
       "GET https://backend.test/auth/v1/verify/[redacted]/next"},
      {"https://backend.test/rest/v1/exercise_set_logs",
       "https://backend.test/rest/v1/exercise_set_logs"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redactText(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace kovra::backend
