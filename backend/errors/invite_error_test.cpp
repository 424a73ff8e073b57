/*
 * Checks how invitation failures are reduced to a code, which text each code gets and when a retry
 * is allowed. Failures made by a small helper go through classifyInviteError, and the code and
 * wait that come out are compared directly or handed on to the message function. The cooldown test
 * skips the classifier and starts from ready-made errors. Texts come from the embedded catalogs,
 * so a changed sentence or a missing translation fails here.
 */
#include "backend/errors/invite_error.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "i18n/translator.h"

namespace kovra::backend {
namespace {

using Code = InviteErrorCode;

// Fields left at their defaults stay absent, so a case sets only what its rule reads. Passing {}
// for the code also means absent, not an empty text.
ErrorObject error(std::string message, std::optional<std::string> code = std::nullopt,
                  std::optional<std::string> hint = std::nullopt) {
  return {.name = "Error",
          .message = std::move(message),
          .code = std::move(code),
          .hint = std::move(hint)};
}

// InviteError compares both of its fields, so an expected value written with a code alone also
// demands that no wait was picked up.
struct ClassifyCase {
  const char* label;
  ThrownValue failure;
  InviteError expected;
};

TEST(ClassifyInviteError, AppliesTheFirstMatchingRule) {
  // Rows with two signals fix the priority: "INVITE_EXPIRED, INVALID_EMAIL" is InvalidEmail
  // because the order of the rules counts, not the position in the text, and "must be
  // authenticated" wins over SQLSTATE 42501. The hint "retry after 2.5 seconds" gives no wait,
  // since whole digits have to be followed directly by the unit.
  const ClassifyCase cases[] = {
      {"code in message", error("ERROR: INVITE_ALREADY_EXISTS"), {Code::InviteAlreadyExists}},
      {"first code in test order", error("INVALID_EMAIL and INVITE_EXPIRED"), {Code::InvalidEmail}},
      {"order is not position", error("INVITE_EXPIRED, INVALID_EMAIL"), {Code::InvalidEmail}},
      {"account exists", error("ACCOUNT_EXISTS"), {Code::AccountExists}},
      {"service type", error("INVALID_SERVICE_TYPE"), {Code::InvalidServiceType}},
      {"invitation", error("INVITATION_NOT_FOUND"), {Code::InvitationNotFound}},
      {"invite", error("P0001: INVITE_NOT_FOUND"), {Code::InviteNotFound}},
      {"used", error("INVITE_ALREADY_USED"), {Code::InviteAlreadyUsed}},
      {"message code beats PT429", error("INVITE_EXPIRED", "PT429"), {Code::InviteExpired}},
      {"PT429 with hint",
       error("too many", "PT429", "Retry after 120 seconds"),
       {Code::ResendTooSoon, 120}},
      {"PT429 without hint", error("too many", "PT429"), {Code::ResendTooSoon}},
      {"resend in message, hint any case",
       error("RESEND_TOO_SOON", {}, "RETRY AFTER 30 SECONDS"),
       {Code::ResendTooSoon, 30}},
      {"hint without whole seconds",
       error("RESEND_TOO_SOON", {}, "retry after 2.5 seconds"),
       {Code::ResendTooSoon}},
      {"hint read only for resend",
       error("INVITE_EXPIRED", {}, "retry after 9 seconds"),
       {Code::InviteExpired}},
      {"not authenticated", error("User must be authenticated", "42501"), {Code::NotAuthenticated}},
      {"forbidden", error("permission denied for table", "42501"), {Code::Forbidden}},
      {"timed out", error("Request timed out"), {Code::Network}},
      {"failed to fetch", error("TypeError: Failed to fetch"), {Code::Network}},
      {"network request", error("Network request failed"), {Code::Network}},
      {"timeout", error("Gateway TIMEOUT"), {Code::Network}},
      {"anything else", error("boom"), {Code::Unknown}},
      {"plain object is read",
       ErrorObject{.isError = false, .message = "INVITE_EXPIRED"},
       {Code::InviteExpired}},
      {"thrown text is no error object", std::string("INVALID_EMAIL"), {Code::Unknown}},
      {"thrown number", 42.0, {Code::Unknown}},
      {"nothing", std::monostate{}, {Code::Unknown}},
      {"no message", ErrorObject{.code = "PT429"}, {Code::ResendTooSoon}},
  };
  for (const ClassifyCase& c : cases) {
    EXPECT_EQ(classifyInviteError(c.failure), c.expected) << c.label;
  }
}

// 400 nines lie far beyond the largest double, about 1.8e308, so the wait has to become infinity
// instead of being dropped or making the classifier throw.
TEST(ClassifyInviteError, AHugeHintWaitIsKeptAsInfinitelyLong) {
  InviteError classified =
      classifyInviteError(error("", "PT429", "retry after " + std::string(400, '9') + " seconds"));

  ASSERT_TRUE(classified.retryAfterSeconds);
  EXPECT_EQ(*classified.retryAfterSeconds, std::numeric_limits<double>::infinity());
}

TEST(InviteErrorMessage, UsesTheWaitingVariantOnlyWithAWaitAboveZero) {
  i18n::Translator english(i18n::loadEmbeddedCatalogs(), "en");
  auto text = [&english](const ThrownValue& failure) {
    return english.translate(inviteErrorMessage(classifyInviteError(failure)));
  };

  EXPECT_EQ(text(error("", "PT429", "Retry after 120 seconds")), "You can resend again in 2 min.");
  EXPECT_EQ(text(error("", "PT429")), "You can only resend once every 24 hours.");
  // A wait of 13 s is spelled out, while a wait of 0 falls back to the text that names no number.
  EXPECT_EQ(english.translate(inviteErrorMessage({Code::SendThrottled, 13})),
            "This invite was emailed very recently. Try again in 13 s.");
  EXPECT_EQ(english.translate(inviteErrorMessage({Code::SendThrottled, 0})),
            "This invite was emailed very recently. Try again in a few minutes.");
  // 90 s is 1.5 minutes, which rounds up to 2.
  EXPECT_EQ(inviteErrorMessage({Code::ResendTooSoon, 90}),
            (i18n::Message{"invites.errors.resendTooSoonIn", {{"time", "2 min"}}}));
  EXPECT_EQ(inviteErrorMessage({Code::Forbidden}).key, "invites.errors.generic");
  EXPECT_EQ(inviteErrorMessage({Code::InvalidServiceType}).key, "invites.errors.generic");
}

TEST(InviteErrorMessage, EveryCodeHasATextInEveryLanguage) {
  auto catalogs = i18n::loadEmbeddedCatalogs();
  for (std::string_view language : {"en", "es", "it"}) {
    i18n::Translator translator(catalogs, std::string(language));
    // Walks the enum by number, which works only while the enumerators count up from 0 without
    // gaps and Unknown stays last; a code added after Unknown would go unchecked.
    for (int value = 0; value <= static_cast<int>(Code::Unknown); ++value) {
      auto code = static_cast<Code>(value);
      for (std::optional<double> wait : {std::optional<double>(), std::optional<double>(5)}) {
        i18n::Message message = inviteErrorMessage({code, wait});
        std::string shown = translator.translate(message);
        // A text equal to its key counts as a missing translation, and a remaining "{{" as a
        // placeholder that got no value.
        EXPECT_NE(shown, message.key) << language << " " << inviteErrorCodeName(code);
        EXPECT_EQ(shown.find("{{"), std::string::npos) << shown;
      }
    }
  }
}

TEST(InviteErrorCooldownUntil, WaitsWhatTheServerSaidOrTheDefault) {
  constexpr std::int64_t kNow = 1'700'000'000'000;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

  // The defaults in milliseconds: 24 * 60 * 60 * 1000 = 86,400,000 for a resend and 5 * 60 * 1000
  // = 300,000 for a throttled send.
  EXPECT_EQ(inviteErrorCooldownUntil({Code::ResendTooSoon}, kNow), kNow + 86'400'000);
  EXPECT_EQ(inviteErrorCooldownUntil({Code::ResendTooSoon, 120}, kNow), kNow + 120'000);
  EXPECT_EQ(inviteErrorCooldownUntil({Code::SendThrottled}, kNow), kNow + 300'000);
  EXPECT_EQ(inviteErrorCooldownUntil({Code::SendThrottled, 90}, kNow), kNow + 90'000);
  EXPECT_EQ(inviteErrorCooldownUntil({Code::SendThrottled, 0.25}, kNow), kNow + 250);
  // A negative or NaN wait is treated like an absent one, so the 5 minute default applies.
  EXPECT_EQ(inviteErrorCooldownUntil({Code::SendThrottled, -5}, kNow), kNow + 300'000);
  EXPECT_EQ(inviteErrorCooldownUntil({Code::SendThrottled, kNaN}, kNow), kNow + 300'000);
  // 1e300 seconds do not fit into 64-bit milliseconds, so the result stops at the largest value
  // instead of overflowing.
  EXPECT_EQ(inviteErrorCooldownUntil({Code::ResendTooSoon, 1e300}, kNow),
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(inviteErrorCooldownUntil({Code::InviteExpired}, kNow), std::nullopt);
  EXPECT_EQ(inviteErrorCooldownUntil({Code::Network}, kNow), std::nullopt);
}

}  // namespace
}  // namespace kovra::backend
