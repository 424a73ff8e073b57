#pragma once

// The catalogs of every supported language. Built once and shared read-only by the translators
// of all windows.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "i18n/catalog.h"

namespace kovra::i18n {

class Catalogs {
 public:
  // Reads each language's catalog from its JSON text. A text that cannot be read is logged and
  // leaves that language empty, so its lookups fall back to English or show the key.
  static Catalogs fromJsonTexts(const std::map<std::string, std::string_view>& textsByLanguage);

  // The catalog of `language`, or null when there is none.
  const Catalog* find(std::string_view language) const;

 private:
  std::map<std::string, Catalog, std::less<>> byLanguage_;
};

// The English, Spanish and Italian catalogs built into the program.
std::shared_ptr<const Catalogs> loadEmbeddedCatalogs();

}  // namespace kovra::i18n
