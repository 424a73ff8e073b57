#pragma once

// Which interface language to use.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::i18n {

// The languages with a catalog, in the order the settings offer them.
inline constexpr std::array<std::string_view, 3> kSupportedLanguages = {"en", "es", "it"};

// Every lookup falls back to this language's catalog.
inline constexpr std::string_view kFallbackLanguage = "en";

// Local-storage key holding the language last chosen in the settings.
inline constexpr std::string_view kStoredLanguageKey = "vantelo-language";

bool isSupportedLanguage(std::string_view language);

// The language at start-up: the stored choice, else the primary subtag of the system's preferred
// language ("es-AR" gives "es"), else "en". Empty values count as absent. The result is used as
// it is even when no catalog exists for it: lookups then read English, while locale-aware
// formatting still gets the code.
std::string startupLanguage(std::optional<std::string_view> storedChoice,
                            std::optional<std::string_view> systemLanguage);

}  // namespace kovra::i18n
