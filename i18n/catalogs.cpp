/*
 * Builds one catalog per language and looks them up by language code. Loading first gathers the
 * embedded JSON text of each supported language, then parses them all together. A failure in one
 * language is logged and does not stop the others.
 */
#include "i18n/catalogs.h"

#include <exception>

#include "base/log/log.h"
#include "i18n/language.h"
#include "kovra_i18n_catalog_files.h"

namespace kovra::i18n {

Catalogs Catalogs::fromJsonTexts(const std::map<std::string, std::string_view>& textsByLanguage) {
  Catalogs catalogs;
  for (const auto& [language, text] : textsByLanguage) {
    try {
      catalogs.byLanguage_.emplace(language, Catalog::fromJson(text));
    } catch (const std::exception& e) {
      log::error("[i18n] could not read the \"" + language + "\" catalog: " + e.what());
      // The throw happened before anything was inserted, so this adds the entry and find() returns
      // an empty catalog, not null.
      catalogs.byLanguage_.emplace(language, Catalog());
    }
  }
  return catalogs;
}

const Catalog* Catalogs::find(std::string_view language) const {
  auto found = byLanguage_.find(language);
  return found == byLanguage_.end() ? nullptr : &found->second;
}

std::shared_ptr<const Catalogs> loadEmbeddedCatalogs() {
  std::map<std::string, std::string_view> texts;
  for (std::string_view language : kSupportedLanguages) {
    std::string fileName = std::string(language) + ".json";
    if (auto bytes = embedded::findEmbeddedFile(fileName)) {
      // Only a view is stored; parsing copies the texts into the catalog.
      texts.emplace(language, *bytes);
    } else {
      log::error("[i18n] no built-in catalog " + fileName);
    }
  }
  return std::make_shared<const Catalogs>(Catalogs::fromJsonTexts(texts));
}

}  // namespace kovra::i18n
