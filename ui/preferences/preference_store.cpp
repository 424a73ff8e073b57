/*
 * Holds one window's language and theme, and keeps them in step with local storage, the
 * translator, the page and the native window. A choice made here changes the fields and tells
 * listeners first, and is stored last; the storage event that follows then finds equal values and
 * stops. Other stores on the same storage see a difference in that event and adopt it without
 * writing again. The theme choice and the darkness shown are separate fields, because "system" can
 * resolve to either.
 */
#include "ui/preferences/preference_store.h"

#include "i18n/language.h"

namespace kovra::ui {
namespace {

constexpr std::string_view kThemeKey = "vantelo-theme";
constexpr std::string_view kLegacyDarkModeKey = "vantelo-dark-mode";

// A missing value and an unknown word both give nothing, so the caller falls through to the next
// rule.
std::optional<Theme> themeFromText(const std::optional<std::string>& text) {
  if (text == "light")
    return Theme::Light;
  if (text == "dark")
    return Theme::Dark;
  if (text == "system")
    return Theme::System;
  return std::nullopt;
}

}  // namespace

const char* themeName(Theme theme) {
  switch (theme) {
    case Theme::Light:
      return "light";
    case Theme::Dark:
      return "dark";
    case Theme::System:
      return "system";
  }
  // Reached only by a value outside the enum.
  return "dark";
}

Theme startupTheme(const native::LocalStorage& storage) {
  if (auto stored = themeFromText(storage.getItem(kThemeKey)))
    return *stored;
  if (auto legacy = storage.getItem(kLegacyDarkModeKey)) {
    return *legacy == "true" ? Theme::Dark : Theme::Light;
  }
  return Theme::Dark;
}

PreferenceStore::PreferenceStore(native::LocalStorage& storage, i18n::Translator& translator,
                                 ThemeTarget target,
                                 std::function<std::optional<bool>()> systemPrefersDark)
    : storage_(storage),
      translator_(translator),
      target_(std::move(target)),
      systemPrefersDark_(std::move(systemPrefersDark)),
      language_(storage.getItem(i18n::kStoredLanguageKey).value_or("en")),
      theme_(startupTheme(storage)) {
  // An empty stored language counts as missing. The translator is not switched in this
  // constructor.
  if (language_.empty())
    language_ = "en";
  followingSystem_ = theme_ == Theme::System;
  darkMode_ = effectiveDark(theme_);
  apply();
  // Subscribed last, when the fields that the handler compares against are already set.
  storageChanges_ = storage_.onChange([this](const std::string& key) { storedValueChanged(key); });
}

void PreferenceStore::storedValueChanged(const std::string& key) {
  if (key == i18n::kStoredLanguageKey) {
    auto stored = storage_.getItem(key);
    if (stored && !stored->empty() && *stored != language_) {
      // The translator switches before listeners are told, so texts they fetch are in the new
      // language.
      translator_.setLanguage(*stored);
      language_ = std::move(*stored);
      notify();
    }
  } else if (key == kThemeKey) {
    auto stored = themeFromText(storage_.getItem(key));
    if (stored && *stored != theme_)
      adoptTheme(*stored);
  }
}

bool PreferenceStore::effectiveDark(Theme theme) const {
  switch (theme) {
    case Theme::Light:
      return false;
    case Theme::Dark:
      return true;
    case Theme::System:
      break;
  }
  // With no callback, or no answer from it, the system counts as dark.
  const auto prefersDark = systemPrefersDark_ ? systemPrefersDark_() : std::nullopt;
  return prefersDark.value_or(true);
}

void PreferenceStore::apply() {
  if (target_.applyDocument)
    target_.applyDocument(darkMode_);
  if (target_.applyWindow) {
    try {
      target_.applyWindow(theme_ == Theme::System ? std::nullopt : std::optional(darkMode_));
    } catch (...) {
      // The window keeps its appearance; the page is themed already.
    }
  }
}

void PreferenceStore::setLanguage(std::string language) {
  translator_.setLanguage(language);
  language_ = language;
  notify();
  storage_.setItem(i18n::kStoredLanguageKey, language);
}

void PreferenceStore::setTheme(Theme theme) {
  adoptTheme(theme);
  // After adopting, so that this window's own change event finds nothing new.
  storage_.setItem(kThemeKey, themeName(theme));
}

void PreferenceStore::adoptTheme(Theme theme) {
  theme_ = theme;
  darkMode_ = effectiveDark(theme);
  followingSystem_ = theme == Theme::System;
  apply();
  notify();
}

void PreferenceStore::setDarkMode(bool dark) {
  setTheme(dark ? Theme::Dark : Theme::Light);
}

void PreferenceStore::toggleDarkMode() {
  // Starts from the darkness shown, not the theme, so "system" shown dark turns into Light.
  setDarkMode(!darkMode_);
}

void PreferenceStore::systemSchemeChanged() {
  if (!followingSystem_ || theme_ != Theme::System)
    return;
  const bool dark = effectiveDark(Theme::System);
  if (dark == darkMode_)
    return;
  darkMode_ = dark;
  // Only the page is updated: under "system" the window was given no fixed appearance and follows
  // by itself.
  if (target_.applyDocument)
    target_.applyDocument(darkMode_);
  notify();
}

events::Subscription PreferenceStore::subscribe(Listener listener) {
  return listeners_.subscribe(std::move(listener));
}

void PreferenceStore::notify() {
  listeners_.notify();
}

}  // namespace kovra::ui
