/*
 * Runs failures through userMessage with the real catalogs and checks the returned sentence, its
 * language and the logged line. The fixture supplies an English translator and collects log output
 * in a vector; a test needing another language makes its own translator.
 */
#include "backend/errors/user_message.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/log/log.h"

namespace kovra::backend {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Has to equal the English catalog text for errors.generic, or the tests expecting a replacement
// fail.
constexpr const char* kGeneric = "Something went wrong. Please try again.";

class UserMessageTest : public ::testing::Test {
 protected:
  i18n::Translator english_{i18n::loadEmbeddedCatalogs(), "en"};
  std::vector<std::string> logLines_;
  // Declared after logLines_ because its callback writes there: members are destroyed in reverse
  // order, so the sink goes before the vector.
  log::ScopedSink sink_{
      [this](log::Level, std::string_view line) { logLines_.emplace_back(line); }};
};

ThrownValue errorWithMessage(std::string message) {
  return ErrorObject{.name = "Error", .message = std::move(message)};
}

TEST_F(UserMessageTest, ShowsSentencesAndReplacesTechnicalOrLongMessages) {
  struct Case {
    std::string message;
    bool shown;
  };
  // The SQL verbs count only as whole words: "Please update your profile" is replaced, while "Your
  // profile was updated", "Selection saved" and "delete_account: could not" pass. The two runs of
  // "a" mark the limit, with 160 characters shown and 161 replaced.
  const Case cases[] = {
      {"Invalid login credentials", true},
      {"Email not confirmed", true},
      {"User already registered", true},
      {std::string(160, 'a'), true},
      {std::string(161, 'a'), false},
      {"", false},
      {"TypeError: x is undefined", false},
      {"Please update your profile", false},
      {"UPDATE failed", false},
      {"Your profile was updated", true},
      {"Selection saved", true},
      {"delete_account: could not", true},
      {"select * from routines", false},
      {"Failed query: insert into routines", false},
      {"null is not an object", false},
      {"fetch failed", false},
      {"NetworkError when attempting to fetch resource.", false},
      {"SQLITE_BUSY: database is locked", false},
      {"kovra-db: no such column", false},
      {"PGRST116: JSON object requested", false},
      {"new row violates row-level security policy", false},
      {"duplicate key value violates unique constraint", false},
      {"Edge Function returned a non-2xx status code", false},
  };
  for (const Case& c : cases) {
    std::string expected = c.shown ? c.message : kGeneric;
    EXPECT_EQ(userMessage(errorWithMessage(c.message), english_), expected) << c.message;
  }
}

// In UTF-8 "é" takes two bytes, so 160 of them make 320 bytes and must still be shown; one more
// character crosses the limit.
TEST_F(UserMessageTest, CountsCharactersNotBytes) {
  std::string accented;
  for (int i = 0; i < 160; ++i)
    accented += "é";

  EXPECT_EQ(userMessage(errorWithMessage(accented), english_), accented);
  EXPECT_EQ(userMessage(errorWithMessage(accented + "é"), english_), kGeneric);
}

TEST_F(UserMessageTest, OnlyErrorsAndThrownTextsHaveAMessageToShow) {
  EXPECT_EQ(userMessage(std::string("Invite them later"), english_), "Invite them later");
  EXPECT_EQ(userMessage(42.0, english_), kGeneric);
  EXPECT_EQ(userMessage(std::monostate{}, english_), kGeneric);
  // The text itself would pass the filter; it is replaced because messageOf returns nothing for an
  // object that is not an error.
  ThrownValue plainObject = ErrorObject{.isError = false, .message = "Readable but not an error"};
  EXPECT_EQ(userMessage(plainObject, english_), kGeneric);
}

TEST_F(UserMessageTest, ReadsCaughtExceptions) {
  auto thrown = [](auto exception) { return std::make_exception_ptr(exception); };

  EXPECT_EQ(userMessage(thrown(std::runtime_error("Invalid login credentials")), english_),
            "Invalid login credentials");
  EXPECT_EQ(userMessage(thrown(BackendError({.message = "Password is too weak"})), english_),
            "Password is too weak");
  // A thrown int carries no message, so the generic text is the only answer.
  EXPECT_EQ(userMessage(thrown(7), english_), kGeneric);
}

TEST_F(UserMessageTest, GenericTextFollowsTheLanguageWhileMessagesKeepTheirOwn) {
  i18n::Translator spanish(i18n::loadEmbeddedCatalogs(), "es");

  // The word "select" at the very end of the text makes this technical, which brings up the
  // Spanish generic sentence. The login message below stays English, since messages that pass are
  // not translated.
  EXPECT_EQ(userMessage(errorWithMessage("syntax error at or near select"), spanish),
            "Algo salió mal. Por favor intenta de nuevo.");
  EXPECT_EQ(userMessage(errorWithMessage("Invalid login credentials"), spanish),
            "Invalid login credentials");
}

TEST_F(UserMessageTest, LogsTheOriginalErrorFirst) {
  ThrownValue failure = ErrorObject{.name = "Error",
                                    .message = "insert or update on table violates foreign key",
                                    .code = "23503",
                                    .hint = "check the client"};

  // The returned text is ignored here; the message is technical, so the log is where its wording,
  // code and hint must remain.
  userMessage(failure, english_);

  // Exactly one line per failure, which also makes the index below valid.
  ASSERT_EQ(logLines_.size(), 1u);
  EXPECT_THAT(logLines_[0], StartsWith("[errors] original error:"));
  EXPECT_THAT(logLines_[0], HasSubstr("insert or update on table violates foreign key"));
  EXPECT_THAT(logLines_[0], HasSubstr("23503"));
  EXPECT_THAT(logLines_[0], HasSubstr("check the client"));
}

}  // namespace
}  // namespace kovra::backend
