#pragma once

// The texts of one window's interface in its current language. Each window's interface owns one
// translator; the catalogs behind it are shared. Main loop only.
//
// Lookup: the current language's catalog, then the English one, then the key itself. With a
// numeric `count` parameter the plural form is tried before the base key in each catalog
// ("<key>_one" for exactly 1, "<key>_other" otherwise, and "<key>_zero" first for 0).
// Placeholders `{{name}}` take their parameter's text as is, never interpreted as markup and
// never expanded again; a placeholder without a parameter stays in the text.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/events/listeners.h"
#include "i18n/catalogs.h"
#include "i18n/message.h"

namespace kovra::i18n {

class Translator {
 public:
  using LanguageListener = std::function<void(const std::string& language)>;

  Translator(std::shared_ptr<const Catalogs> catalogs, std::string language);
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  std::string translate(std::string_view key, const Params& params = {}) const;
  std::string translate(const Message& message) const {
    return translate(message.key, message.params);
  }

  // The code in use, exactly as chosen (possibly one without a catalog, such as "fr").
  const std::string& language() const { return language_; }

  // Switches every later lookup to `language` and then tells each listener, even when the
  // language does not change, so that a choice confirming the current language is still stored.
  void setLanguage(std::string language);

  // `listener` is called after every setLanguage until the subscription ends. Listeners may
  // subscribe, unsubscribe or end the translator while being told.
  [[nodiscard]] events::Subscription onLanguageChange(LanguageListener listener);

  // The display name of weekday `number` (0 = Sunday), or empty text outside 0 to 6.
  std::string weekdayName(int number) const;

 private:
  std::shared_ptr<const Catalogs> catalogs_;
  std::string language_;
  events::Listeners<std::string> listeners_;
};

}  // namespace kovra::i18n
