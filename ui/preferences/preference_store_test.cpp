/*
 * Runs the preference store over a real local storage file in a temporary directory, with
 * callbacks that record each appearance sent to the page and the window. The cases cover the theme
 * chosen at start, following the operating system, switching language, and two stores sharing one
 * storage. Tests that depend on a stored theme write it before making the store, since it is read
 * in the constructor.
 */
#include "ui/preferences/preference_store.h"

#include <gtest/gtest.h>

#include "i18n/catalogs.h"
#include "tests/support/temp_directory.h"

namespace kovra::ui {
namespace {

class PreferenceStoreTest : public ::testing::Test {
 protected:
  // The callbacks capture the fixture and read systemDark_ at each call, so a test can change the
  // system scheme while the store lives.
  std::unique_ptr<PreferenceStore> makeStore() {
    return std::make_unique<PreferenceStore>(
        storage_, translator_,
        ThemeTarget{[this](bool dark) { documentDark_.push_back(dark); },
                    [this](std::optional<bool> dark) { windowDark_.push_back(dark); }},
        [this] { return systemDark_; });
  }

  // Declared before storage_, whose path is built from it, and so destroyed after it.
  kovra::testing::TempDirectory directory_;
  native::LocalStorage storage_{directory_.path() / "storage.json"};
  i18n::Translator translator_{i18n::loadEmbeddedCatalogs(), "en"};
  std::optional<bool> systemDark_ = false;
  std::vector<bool> documentDark_;
  std::vector<std::optional<bool>> windowDark_;
};

TEST_F(PreferenceStoreTest, StartupThemeRules) {
  struct Case {
    std::optional<std::string> theme;
    std::optional<std::string> legacy;
    Theme expected;
  };
  // A valid theme wins over the legacy key, as "light" with legacy "true" shows. Legacy "yes" is
  // light because only "true" means dark, and "purple" is ignored, which leaves the default.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, Theme::Dark},
      {std::nullopt, std::string("false"), Theme::Light},
      {std::nullopt, std::string("true"), Theme::Dark},
      {std::nullopt, std::string("yes"), Theme::Light},
      {std::string("light"), std::string("true"), Theme::Light},
      {std::string("system"), std::nullopt, Theme::System},
      {std::string("purple"), std::nullopt, Theme::Dark},
  };
  for (const auto& c : cases) {
    // The storage is shared by all rows, so both keys are cleared to keep one row from leaking
    // into the next.
    storage_.removeItem("vantelo-theme");
    storage_.removeItem("vantelo-dark-mode");
    if (c.theme)
      storage_.setItem("vantelo-theme", *c.theme);
    if (c.legacy)
      storage_.setItem("vantelo-dark-mode", *c.legacy);
    EXPECT_EQ(startupTheme(storage_), c.expected)
        << c.theme.value_or("-") << " / " << c.legacy.value_or("-");
  }
}

TEST_F(PreferenceStoreTest, SystemThemeFollowsTheOperatingSystemUntilToggled) {
  storage_.setItem("vantelo-theme", "system");
  auto store = makeStore();
  EXPECT_FALSE(store->darkMode());
  EXPECT_EQ(windowDark_.back(), std::nullopt);  // the window follows the system itself
  systemDark_ = true;
  store->systemSchemeChanged();
  EXPECT_TRUE(store->darkMode());
  EXPECT_TRUE(documentDark_.back());

  // The toggle leaves "system" for the opposite of what is shown.
  store->toggleDarkMode();
  EXPECT_EQ(store->theme(), Theme::Light);
  EXPECT_EQ(storage_.getItem("vantelo-theme"), "light");
  EXPECT_EQ(windowDark_.back(), std::optional<bool>(false));
  systemDark_ = false;
  store->systemSchemeChanged();
  systemDark_ = true;
  // The system goes light and then dark; a store still following it would end up dark here.
  store->systemSchemeChanged();
  EXPECT_FALSE(store->darkMode());
  // The legacy key is never written.
  EXPECT_FALSE(storage_.getItem("vantelo-dark-mode").has_value());
}

TEST_F(PreferenceStoreTest, UnknownSystemSchemeCountsAsDark) {
  systemDark_ = std::nullopt;
  auto store = makeStore();
  store->setTheme(Theme::System);
  EXPECT_TRUE(store->darkMode());
}

TEST_F(PreferenceStoreTest, LanguageStartsFromTheStoredChoiceAndSwitchesEveryText) {
  auto store = makeStore();
  EXPECT_EQ(store->language(), "en");
  int changes = 0;
  events::Subscription subscription = store->subscribe([&] { ++changes; });
  store->setLanguage("it");
  EXPECT_EQ(storage_.getItem("vantelo-language"), "it");
  EXPECT_EQ(translator_.language(), "it");
  EXPECT_EQ(translator_.translate("common.cancel"), "Annulla");
  EXPECT_EQ(changes, 1);
  subscription.cancel();
}

TEST_F(PreferenceStoreTest, AChoiceMadeInOneWindowReachesTheOthers) {
  auto store = makeStore();
  i18n::Translator otherTexts{i18n::loadEmbeddedCatalogs(), "en"};
  std::vector<bool> otherDocumentDark;
  // This store has no window callback, which the store must tolerate.
  PreferenceStore other(storage_, otherTexts,
                        ThemeTarget{[&](bool dark) { otherDocumentDark.push_back(dark); }, {}},
                        [] { return std::optional<bool>(false); });
  int otherChanges = 0;
  events::Subscription subscription = other.subscribe([&] { ++otherChanges; });

  store->setLanguage("es");
  // Checked straight after the call, so the change has to arrive before setLanguage returns.
  EXPECT_EQ(other.language(), "es");
  EXPECT_EQ(otherTexts.translate("common.cancel"), "Cancelar");

  store->setTheme(Theme::Light);
  EXPECT_EQ(other.theme(), Theme::Light);
  EXPECT_FALSE(otherDocumentDark.back());
  // One notice for the language and one for the theme.
  EXPECT_EQ(otherChanges, 2);

  // The window that chose hears its own change without a second notice.
  int ownChanges = 0;
  events::Subscription own = store->subscribe([&] { ++ownChanges; });
  store->setTheme(Theme::System);
  // The notice comes from adopting the theme; the storage event then finds the same theme and adds
  // none.
  EXPECT_EQ(ownChanges, 1);
  EXPECT_EQ(other.theme(), Theme::System);
}

}  // namespace
}  // namespace kovra::ui
