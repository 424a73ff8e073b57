#pragma once

#include <string>
#include <string_view>

#include "i18n/catalogs.h"
#include "i18n/translator.h"

namespace kovra::ui::exports::testing {

// The English texts the exports are checked against.
inline const i18n::Translator& english() {
  static const i18n::Translator texts(i18n::loadEmbeddedCatalogs(), "en");
  return texts;
}

inline std::string lookup(std::string_view key) {
  return english().translate(key);
}

}  // namespace kovra::ui::exports::testing
