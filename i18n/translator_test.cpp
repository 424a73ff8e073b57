/*
 * Checks lookups, plural choice, weekday names and language-change notices through the
 * translator's public methods. Some tests use a small pair of catalogs with gaps in the Italian
 * one, so that each step of the fallback shows in the result; others load the embedded catalogs
 * and pin real texts in English, Spanish and Italian. Each test builds its own translators, so no
 * language choice carries over between them.
 */
#include "i18n/translator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kovra::i18n {
namespace {

using ::testing::ElementsAre;

// Italian has no "onlyEnglish", "nested" or "pears" entries, "apples" has neither a zero form nor
// a plain key, and "plain" has no plural forms. The tests below depend on these gaps, so filling
// one changes which step of the lookup they reach.
std::shared_ptr<const Catalogs> smallCatalogs() {
  return std::make_shared<const Catalogs>(Catalogs::fromJsonTexts({
      {"en", R"({
        "greeting": "Hello {{name}}",
        "onlyEnglish": "English only",
        "apples_one": "{{count}} apple", "apples_other": "{{count}} apples",
        "pears_zero": "no pears", "pears_one": "one pear", "pears_other": "{{count}} pears",
        "plain": "{{count}} things",
        "nested": {"leaf": "Leaf"}
      })"},
      {"it", R"({
        "greeting": "Ciao {{name}}",
        "apples_one": "{{count}} mela", "apples_other": "{{count}} mele",
        "plain": "{{count}} cose"
      })"},
  }));
}

TEST(Translator, LooksUpTheCurrentLanguageThenEnglishThenShowsTheKey) {
  Translator translator(smallCatalogs(), "it");

  EXPECT_EQ(translator.translate("greeting", {{"name", "Ana"}}), "Ciao Ana");
  EXPECT_EQ(translator.translate("onlyEnglish"), "English only");
  EXPECT_EQ(translator.translate("nowhere.at.all"), "nowhere.at.all");
}

// Only a full path to a string counts as a text: "nested" names an object, and "nested." and
// "nested..leaf" contain an empty step.
TEST(Translator, KeysWithoutATextShowTheKey) {
  Translator translator(smallCatalogs(), "en");

  EXPECT_EQ(translator.translate("nested"), "nested");
  EXPECT_EQ(translator.translate("nested."), "nested.");
  EXPECT_EQ(translator.translate("nested..leaf"), "nested..leaf");
  EXPECT_EQ(translator.translate(""), "");
  EXPECT_EQ(translator.translate("nested.leaf"), "Leaf");
}

TEST(Translator, CountPicksThePluralFormAndZeroTakesTheOtherForm) {
  Translator english(smallCatalogs(), "en");
  Translator italian(smallCatalogs(), "it");

  EXPECT_EQ(english.translate("apples", {{"count", 0}}), "0 apples");
  EXPECT_EQ(english.translate("apples", {{"count", 1}}), "1 apple");
  EXPECT_EQ(english.translate("apples", {{"count", 2}}), "2 apples");
  // The one form needs a magnitude of exactly 1: 1.5 misses it, -1 meets it, and the text "1" is
  // read as a number.
  EXPECT_EQ(english.translate("apples", {{"count", 1.5}}), "1.5 apples");
  EXPECT_EQ(english.translate("apples", {{"count", -1}}), "-1 apple");
  EXPECT_EQ(english.translate("apples", {{"count", "1"}}), "1 apple");
  EXPECT_EQ(italian.translate("apples", {{"count", 0}}), "0 mele");
  EXPECT_EQ(italian.translate("apples", {{"count", 1}}), "1 mela");
}

TEST(Translator, AZeroFormIsPreferredWhereACatalogHasOne) {
  Translator translator(smallCatalogs(), "en");

  EXPECT_EQ(translator.translate("pears", {{"count", 0}}), "no pears");
  EXPECT_EQ(translator.translate("pears", {{"count", 1}}), "one pear");
}

TEST(Translator, PluralFallsBackToTheBaseKeyThenToEnglish) {
  Translator italian(smallCatalogs(), "it");

  EXPECT_EQ(italian.translate("plain", {{"count", 4}}), "4 cose");
  // Italian has neither "pears_other" nor "pears", so the search moves on to English and finds
  // "pears_other" there.
  EXPECT_EQ(italian.translate("pears", {{"count", 4}}), "4 pears");
  // A count that is not a number selects no plural form.
  EXPECT_EQ(italian.translate("apples", {{"count", "many"}}), "apples");
}

// The code stays "de" although the texts come from English; plural forms and weekday names go
// through the same fallback.
TEST(Translator, UnsupportedLanguageReadsEnglishButKeepsItsCode) {
  Translator translator(loadEmbeddedCatalogs(), "de");

  EXPECT_EQ(translator.language(), "de");
  EXPECT_EQ(translator.translate("errors.generic"), "Something went wrong. Please try again.");
  EXPECT_EQ(translator.translate("inbox.unreadCount", {{"count", 2}}), "2 unread");
  EXPECT_EQ(translator.weekdayName(1), "Monday");
}

struct PluralCase {
  const char* language;
  int count;
  const char* expected;
};

TEST(Translator, EveryLanguageFillsPlaceholdersAndPicksPluralForms) {
  auto catalogs = loadEmbeddedCatalogs();
  const PluralCase cases[] = {
      {"en", 0, "0 unread"},    {"en", 1, "1 unread"},    {"en", 5, "5 unread"},
      {"es", 0, "0 sin leer"},  {"es", 1, "1 sin leer"},  {"it", 0, "0 non lette"},
      {"it", 1, "1 non letta"}, {"it", 2, "2 non lette"},
  };
  for (const PluralCase& c : cases) {
    Translator translator(catalogs, c.language);
    EXPECT_EQ(translator.translate("inbox.unreadCount", {{"count", c.count}}), c.expected)
        << c.language << " " << c.count;
  }

  const PluralCase clients[] = {
      {"en", 0, "0 clients"}, {"en", 1, "1 client"},  {"es", 0, "0 clientes"},
      {"es", 1, "1 cliente"}, {"it", 0, "0 clienti"}, {"it", 1, "1 cliente"},
  };
  for (const PluralCase& c : clients) {
    Translator translator(catalogs, c.language);
    EXPECT_EQ(translator.translate("count.clients", {{"count", c.count}}), c.expected)
        << c.language << " " << c.count;
  }

  Translator spanish(catalogs, "es");
  EXPECT_EQ(spanish.translate("invites.errors.resendTooSoonIn", {{"time", "2 min"}}),
            "Podés reenviar de nuevo en 2 min.");
  // Only "clientName" is given, so the placeholder for the days stays in the text as written.
  Translator italian(catalogs, "it");
  EXPECT_EQ(italian.translate("kovraDesktop.notifications.client_inactive.body",
                              {{"clientName", "Luca"}}),
            "Luca non si allena da {{days}} giorni");
}

TEST(Translator, WeekdayNamesFollowTheLanguage) {
  Translator translator(loadEmbeddedCatalogs(), "es");

  EXPECT_EQ(translator.weekdayName(1), "Lunes");
  EXPECT_EQ(translator.weekdayName(0), "Domingo");
  // 7 and -1 lie just outside the valid range on either side.
  EXPECT_EQ(translator.weekdayName(7), "");
  EXPECT_EQ(translator.weekdayName(-1), "");
  translator.setLanguage("it");
  EXPECT_EQ(translator.weekdayName(1), "Lunedì");
}

TEST(Translator, SetLanguageSwitchesEveryTextAndTellsListeners) {
  Translator translator(smallCatalogs(), "en");
  std::vector<std::string> told;
  events::Subscription subscription =
      translator.onLanguageChange([&](const std::string& language) { told.push_back(language); });

  translator.setLanguage("it");
  EXPECT_EQ(translator.translate("greeting", {{"name", "Ana"}}), "Ciao Ana");
  // Choosing the same language again still counts as a choice, so the listener hears "it" twice.
  // The switch to "en" comes after the cancel and is not recorded.
  translator.setLanguage("it");
  subscription.cancel();
  translator.setLanguage("en");

  EXPECT_EQ(translator.translate("greeting", {{"name", "Ana"}}), "Hello Ana");
  EXPECT_THAT(told, ElementsAre("it", "it"));
}

TEST(Translator, AListenerRemovedDuringNotificationIsNotCalled) {
  Translator translator(smallCatalogs(), "en");
  int laterCalls = 0;
  // Declared ahead of the first listener so that its lambda can capture this by reference, but
  // filled in only after that listener is subscribed. The zero count below holds only if the first
  // listener is told, and cancels this one, before its turn comes.
  events::Subscription later;
  events::Subscription first =
      translator.onLanguageChange([&](const std::string&) { later.cancel(); });
  later = translator.onLanguageChange([&](const std::string&) { ++laterCalls; });

  translator.setLanguage("it");

  EXPECT_EQ(laterCalls, 0);
}

}  // namespace
}  // namespace kovra::i18n
