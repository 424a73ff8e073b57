#pragma once

// The window's preferences: interface language and colour theme. The theme is
// kept in local storage ("vantelo-theme"; the legacy "vantelo-dark-mode" is
// read, never written) and applied to the page and to the native window.
// Every window has a store of its own over the shared local storage; a choice
// made in one window reaches the others through the storage's change event.
// Loop thread only.

#include <functional>
#include <optional>
#include <string>

#include "base/events/listeners.h"
#include "i18n/translator.h"
#include "native/local_storage/local_storage.h"

namespace kovra::ui {

enum class Theme { Light, Dark, System };

const char* themeName(Theme theme);

// Where the theme goes: the document's dark marker and the window's appearance.
struct ThemeTarget {
  std::function<void(bool dark)> applyDocument;
  // Nothing: follow the operating system.
  std::function<void(std::optional<bool> dark)> applyWindow;
};

// The theme at start: the stored value when it is one of the three, else the
// legacy key ("true" is dark, anything else light), else dark.
Theme startupTheme(const native::LocalStorage& storage);

class PreferenceStore {
 public:
  // `systemPrefersDark` tells the operating system's colour scheme, or nothing
  // when it cannot be known (then "system" counts as dark).
  PreferenceStore(native::LocalStorage& storage, i18n::Translator& translator, ThemeTarget target,
                  std::function<std::optional<bool>()> systemPrefersDark);

  const std::string& language() const { return language_; }
  Theme theme() const { return theme_; }
  bool darkMode() const { return darkMode_; }

  // Switches every text, stores the choice and updates `language`.
  void setLanguage(std::string language);
  void setTheme(Theme theme);
  void setDarkMode(bool dark);
  void toggleDarkMode();
  // The operating system's colour scheme changed: followed while the theme is "system".
  void systemSchemeChanged();

  // Called after every change of a field.
  using Listener = std::function<void()>;
  [[nodiscard]] events::Subscription subscribe(Listener listener);

 private:
  bool effectiveDark(Theme theme) const;
  void apply();
  void storedValueChanged(const std::string& key);
  void adoptTheme(Theme theme);
  void notify();

  native::LocalStorage& storage_;
  i18n::Translator& translator_;
  ThemeTarget target_;
  std::function<std::optional<bool>()> systemPrefersDark_;
  std::string language_;
  Theme theme_;
  bool darkMode_ = true;
  bool followingSystem_ = false;
  events::Listeners<> listeners_;
  events::Subscription storageChanges_;
};

}  // namespace kovra::ui
