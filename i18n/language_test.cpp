/*
 * Pins down the order in which the start-up language is chosen and the list of supported
 * languages.
 */
#include "i18n/language.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kovra::i18n {
namespace {

// One row of the table: the two inputs, where nullopt means absent, and the code they should give.
struct StartupCase {
  std::optional<std::string_view> stored;
  std::optional<std::string_view> system;
  std::string_view expected;
};

TEST(StartupLanguage, StoredChoiceThenSystemPrimarySubtagThenEnglish) {
  const StartupCase cases[] = {
      {"it", "es-ES", "it"},
      {std::nullopt, "fr-FR", "fr"},
      {std::nullopt, "es-AR", "es"},
      {std::nullopt, "pt", "pt"},
      {std::nullopt, "zh-Hant-TW", "zh"},
      {"", "es-AR", "es"},
      {std::nullopt, "", "en"},
      {std::nullopt, "-US", "en"},
      {std::nullopt, std::nullopt, "en"},
      {"xx", std::nullopt, "xx"},
  };
  // Rows such as "fr" and "xx" show that the result is not limited to supported languages.
  for (const StartupCase& c : cases) {
    EXPECT_EQ(startupLanguage(c.stored, c.system), c.expected)
        << c.stored.value_or("(none)") << " / " << c.system.value_or("(none)");
  }
}

TEST(SupportedLanguages, AreEnglishSpanishAndItalianInThatOrder) {
  EXPECT_EQ(kSupportedLanguages[0], "en");
  EXPECT_EQ(kSupportedLanguages[1], "es");
  EXPECT_EQ(kSupportedLanguages[2], "it");
  EXPECT_TRUE(isSupportedLanguage("es"));
  // The check takes no regional codes, so a caller must cut "es-AR" down to "es" first.
  EXPECT_FALSE(isSupportedLanguage("es-AR"));
  EXPECT_FALSE(isSupportedLanguage("fr"));
}

}  // namespace
}  // namespace kovra::i18n
