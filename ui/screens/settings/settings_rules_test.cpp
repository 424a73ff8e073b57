/*
 * Checks the settings rules as plain function calls, with no screen or backend. The cases sit at
 * the edges: odd language tags, the exact picture size limit, preferences missing or of the wrong
 * type, and multi-byte passwords.
 */
#include "ui/screens/settings/settings_rules.h"

#include <gtest/gtest.h>

namespace kovra::ui::screens::settings {
namespace {

TEST(LegalPageAddress, TheLanguageDecidesTheSegment) {
  struct Case {
    std::string_view site;
    std::string_view language;
    LegalPage page;
    std::string_view address;
  };
  // Covers trailing slashes (none, one, two), region and encoding suffixes after "-", "_" and ".",
  // upper case, and the fall back to "/en" for an unlisted or empty language.
  const Case cases[] = {
      {"https://kovra.example", "es", LegalPage::Privacy, "https://kovra.example/privacy"},
      {"https://kovra.example/", "es-MX", LegalPage::Terms, "https://kovra.example/terms"},
      {"https://kovra.example//", "en", LegalPage::Terms, "https://kovra.example/en/terms"},
      {"https://kovra.example", "IT_it", LegalPage::Privacy, "https://kovra.example/it/privacy"},
      {"https://kovra.example", "de", LegalPage::Privacy, "https://kovra.example/en/privacy"},
      {"https://kovra.example", "it.UTF-8", LegalPage::Terms, "https://kovra.example/it/terms"},
      {"https://kovra.example", "", LegalPage::Terms, "https://kovra.example/en/terms"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(legalPageAddress(c.site, c.language, c.page), c.address) << c.language;
}

// Blanks are dropped at the ends only, so "dele te" fails. The last case guards the empty word,
// which must not be confirmed by an empty field.
TEST(DeletionConfirmed, TrimmedAndUpperCasedTextMustBeTheWord) {
  EXPECT_TRUE(deletionConfirmed("  delete ", "DELETE"));
  EXPECT_TRUE(deletionConfirmed("Eliminar", "ELIMINAR"));
  EXPECT_FALSE(deletionConfirmed("delete", "ELIMINAR"));
  EXPECT_FALSE(deletionConfirmed("dele te", "DELETE"));
  EXPECT_FALSE(deletionConfirmed("", ""));
}

TEST(AvatarChecks, TheSignatureDecidesTheTypeAndTheLimitIsInclusive) {
  const std::string png = "\x89PNG\r\n\x1a\n";
  const std::string jpeg = "\xff\xd8\xff\xe0";
  // The explicit length of 16 keeps the zero bytes of the size field; built from the bare literal,
  // the string would end at the first one, before "WEBP" at offset 8.
  const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);
  EXPECT_EQ(avatarImageType(png), "image/png");
  EXPECT_EQ(avatarImageType(jpeg), "image/jpeg");
  EXPECT_EQ(avatarImageType(webp), "image/webp");
  EXPECT_EQ(avatarImageType("GIF89a"), std::nullopt);
  EXPECT_EQ(avatarImageType("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"), std::nullopt);
  EXPECT_EQ(avatarImageType("RIFF\x10\0\0\0WAVE"), std::nullopt);

  // The 8 signature bytes plus 2,097,144 filler bytes make exactly 2,097,152, which passes; one
  // byte more is too large.
  std::string atLimit = png + std::string(kMaxAvatarBytes - png.size(), 'x');
  EXPECT_EQ(avatarProblem(atLimit), std::nullopt);
  EXPECT_EQ(avatarProblem(atLimit + "x"), "settings.avatarTooLarge");
  EXPECT_EQ(avatarProblem("plain text"), "settings.avatarBadFormat");
  EXPECT_EQ(avatarProblem(""), "settings.avatarBadFormat");
}

TEST(NotificationPreferences, MissingKeysTakeTheirDefaultsAndAToggleFlipsTheShownValue) {
  // One key holds a real boolean that differs from its default, the other a string that must be
  // ignored.
  const nlohmann::json stored = {{"email_weekly_summary", false}, {"client_inactive", "yes"}};
  EXPECT_FALSE(preferenceValue(stored, "email_marketing"));
  EXPECT_TRUE(preferenceValue(stored, "email_workout_reminders"));
  EXPECT_FALSE(preferenceValue(stored, "email_weekly_summary"));
  EXPECT_TRUE(preferenceValue(stored, "client_inactive"));  // not a boolean: the default

  // email_marketing is absent and defaults to false, so its toggle stores true while the stored
  // weekly summary stays false.
  const auto toggled = toggledPreferences(stored, "email_marketing");
  EXPECT_EQ(toggled["email_marketing"], true);
  EXPECT_EQ(toggled["email_weekly_summary"], false);
  EXPECT_EQ(toggledPreferences(toggled, "client_hard_rating")["client_hard_rating"], false);
  // Preferences that are null still give an object, holding just the toggled key: the report's
  // default true becomes false.
  EXPECT_EQ(toggledPreferences(nullptr, "weekly_training_report"),
            (nlohmann::json{{"weekly_training_report", false}}));
}

// The first case matches its confirmation and still fails on length, and the second is long enough
// but differs in its last character.
TEST(NewPassword, LengthCountsCharactersThenTheConfirmationMustMatch) {
  EXPECT_EQ(newPasswordProblem("1234567", "1234567"), "settings.passwordTooShort");
  EXPECT_EQ(newPasswordProblem("12345678", "12345679"), "settings.passwordMismatch");
  EXPECT_EQ(newPasswordProblem("12345678", "12345678"), std::nullopt);
  // Seven characters, fourteen bytes.
  EXPECT_EQ(newPasswordProblem("ñññññññ", "ñññññññ"), "settings.passwordTooShort");
}

}  // namespace
}  // namespace kovra::ui::screens::settings
