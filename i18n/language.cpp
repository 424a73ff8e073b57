/*
 * Checks language codes by exact match and picks the start-up language from the stored choice, the
 * system language or the fallback.
 */
#include "i18n/language.h"

#include <algorithm>

namespace kovra::i18n {

bool isSupportedLanguage(std::string_view language) {
  return std::find(kSupportedLanguages.begin(), kSupportedLanguages.end(), language) !=
         kSupportedLanguages.end();
}

std::string startupLanguage(std::optional<std::string_view> storedChoice,
                            std::optional<std::string_view> systemLanguage) {
  if (storedChoice && !storedChoice->empty())
    return std::string(*storedChoice);
  if (systemLanguage) {
    // Without a hyphen find() gives npos and substr() keeps everything, so "pt" stays "pt"; "-US"
    // leaves nothing and falls through.
    std::string_view primary = systemLanguage->substr(0, systemLanguage->find('-'));
    if (!primary.empty())
      return std::string(primary);
  }
  return std::string(kFallbackLanguage);
}

}  // namespace kovra::i18n
