// The rules against the real catalogs: the keys they build exist, and what a trainer reads in one
// language is recognised when typed back.

#include <gtest/gtest.h>

#include <string>

#include "i18n/catalogs.h"
#include "i18n/translator.h"
#include "routines/day_naming.h"
#include "routines/set_type.h"

namespace kovra::routines {
namespace {

// Each test runs once per language, with the parameter as the translator's language code.
class RoutineTextsTest : public ::testing::TestWithParam<const char*> {
 protected:
  i18n::Translator translator_{i18n::loadEmbeddedCatalogs(), GetParam()};
  // Captures the fixture, so each call asks translator_ in the language it has at that moment.
  MessageLookup lookup_ = [this](std::string_view key) { return translator_.translate(key); };
};

TEST_P(RoutineTextsTest, EveryWeekdayAndSetTypeHasItsText) {
  for (int weekday = 0; weekday < 7; ++weekday) {
    std::string text = weekdayText(weekday, lookup_);
    EXPECT_FALSE(text.empty());
    // A text that still begins with the key's prefix would be the key itself and not a
    // translation.
    EXPECT_FALSE(text.starts_with("days.")) << text;
  }
  for (SetType type : kSetTypes) {
    std::string text = setTypeText(type, lookup_);
    EXPECT_FALSE(text.starts_with("exercise.")) << text;
  }
}

TEST_P(RoutineTextsTest, AWeekdayTypedAsShownLabelsTheDayWithItsWeekdayOnly) {
  for (int weekday = 0; weekday < 7; ++weekday) {
    std::string shown = weekdayText(weekday, lookup_);
    // This ties the catalogs to the table of names in day_naming.cpp: a language whose weekday
    // names are not in that table fails here.
    EXPECT_EQ(looseWeekdayOfName(shown), weekday) << shown;
    EXPECT_EQ(dayLabel(shown, weekday, "", lookup_), shown);
  }
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, RoutineTextsTest, ::testing::Values("en", "es", "it"));

TEST(RoutineTexts, LabelsJoinNameAndWeekdayInTheInterfaceLanguage) {
  i18n::Translator translator(i18n::loadEmbeddedCatalogs(), "es");
  MessageLookup lookup = [&](std::string_view key) { return translator.translate(key); };
  EXPECT_EQ(dayLabel("Legs", 3, "", lookup), "Legs · Miércoles");
  EXPECT_EQ(dayLabel("day-0", std::nullopt, "", lookup), "Lunes");
  EXPECT_EQ(setTypeText(SetType::Warmup, lookup), "Calentamiento");
  // The lookup refers to the translator and holds no texts, so the same lookup answers in Italian
  // from here on.
  translator.setLanguage("it");
  EXPECT_EQ(dayLabel("Legs", 3, "", lookup), "Legs · Mercoledì");
}

}  // namespace
}  // namespace kovra::routines
