/*
 * Checks the fixed failure texts against the real embedded catalogs, so a changed translation
 * fails here as well as a changed mapping. Each test builds an ErrorObject with backendError,
 * passes it to one function and compares the final wording. The fixture supplies an English
 * translator, and the error boundary test makes an Italian one of its own.
 */
#include "backend/errors/fixed_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "base/log/log.h"

namespace kovra::backend {
namespace {

// Without a second argument the error carries no code, so only its message can decide the outcome.
ErrorObject backendError(std::string message, std::optional<std::string> code = std::nullopt) {
  return {.name = "Error", .message = std::move(message), .code = std::move(code)};
}

class FixedMessagesTest : public ::testing::Test {
 protected:
  i18n::Translator english_{i18n::loadEmbeddedCatalogs(), "en"};
  // Drops log lines for as long as the fixture lives, keeping them out of the test output.
  log::ScopedSink quiet_{[](log::Level, std::string_view) {}};
};

TEST_F(FixedMessagesTest, DirectInvitationFailures) {
  using Kind = DirectInviteFailure::Kind;

  DirectInviteFailure noAccount =
      directInviteFailure(backendError("P0001: CLIENT_NOT_FOUND"), english_);
  EXPECT_EQ(noAccount.kind, Kind::NoAccount);
  EXPECT_EQ(noAccount.text, "");

  DirectInviteFailure inList =
      directInviteFailure(backendError("CLIENT_ALREADY_INVITED"), english_);
  EXPECT_EQ(inList.kind, Kind::AlreadyInList);
  EXPECT_EQ(inList.text, "This client is already in your list");

  // The two Other cases show both sides of the filter: a readable sentence reaches the user
  // unchanged, while the technical "fetch failed" becomes the generic text.
  DirectInviteFailure sentence =
      directInviteFailure(backendError("Only clients can be invited"), english_);
  EXPECT_EQ(sentence.kind, Kind::Other);
  EXPECT_EQ(sentence.text, "Only clients can be invited");

  DirectInviteFailure network = directInviteFailure(backendError("fetch failed"), english_);
  EXPECT_EQ(network.text, "Something went wrong. Please try again.");
}

TEST_F(FixedMessagesTest, RoutineSaveFailures) {
  EXPECT_EQ(routineSaveFailureText(backendError("OFFLINE"), english_),
            "Per-set programming needs a connection. Reconnect and save again.");
  EXPECT_EQ(routineSaveFailureText(backendError("ROUTINE_NOT_SYNCED"), english_),
            "Couldn't reach the server to save. Please try again in a moment.");
  EXPECT_EQ(routineSaveFailureText(backendError("Readable but unexpected"), english_),
            "Something went wrong. Please try again.");
  // Guards the exact comparison: a message that merely starts with OFFLINE must not promise that
  // reconnecting will help.
  EXPECT_EQ(routineSaveFailureText(backendError("OFFLINE: later"), english_),
            "Something went wrong. Please try again.");
}

TEST_F(FixedMessagesTest, AccountDeletionFailures) {
  const std::string ownsGym =
      "You're the only owner of one or more gyms. Transfer or close them before deleting your "
      "account.";

  // The first failure has the code without the phrase, the second the phrase without a code, so
  // each condition is proved on its own. The third has neither and falls to the generic text.
  EXPECT_EQ(
      accountDeletionFailureText(backendError("update or delete violates", "23503"), english_),
      ownsGym);
  EXPECT_EQ(
      accountDeletionFailureText(backendError("You must transfer or close your gyms"), english_),
      ownsGym);
  EXPECT_EQ(accountDeletionFailureText(backendError("Account locked", "P0001"), english_),
            "Something went wrong. Please try again.");
}

TEST_F(FixedMessagesTest, ErrorBoundaryShowsTheFilteredMessage) {
  // A second language shows that title, detail and button all follow the translator passed in,
  // including the detail that went through the filter.
  i18n::Translator italian(i18n::loadEmbeddedCatalogs(), "it");

  ErrorBoundaryTexts texts =
      errorBoundaryTexts(backendError("TypeError: cannot read properties of undefined"), italian);

  EXPECT_EQ(texts.title, "Qualcosa è andato storto");
  EXPECT_EQ(texts.detail, "Qualcosa è andato storto. Riprova.");
  EXPECT_EQ(texts.retryButton, "Riprova");
}

TEST_F(FixedMessagesTest, OAuthFailuresHaveTexts) {
  // Translates the returned key, so both the choice of key and its catalog entry are checked.
  EXPECT_EQ(english_.translate(oauthFailureKey(OAuthFailure::TimedOut)),
            "Sign-in wasn't completed. Please try again.");
  EXPECT_EQ(english_.translate(oauthFailureKey(OAuthFailure::ExchangeTimedOut)),
            "Sign-in took too long to finish. Please try again.");
  EXPECT_EQ(english_.translate(oauthFailureKey(OAuthFailure::CodeRejected)),
            "That sign-in link is no longer valid. Please try again.");
}

}  // namespace
}  // namespace kovra::backend
