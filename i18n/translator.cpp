/*
 * Resolves a text key against the current language's catalog and then the fallback one, trying
 * plural keys built from the count before the plain key, and fills placeholders in the text it
 * finds. The language is read again on each call, so a switch takes effect at the next lookup.
 * Listeners are told only after the new language is stored.
 */
#include "i18n/translator.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "i18n/language.h"
#include "i18n/placeholders.h"
#include "i18n/weekdays.h"

namespace kovra::i18n {

namespace {

// The plural forms to try for `count`, most specific first. Every catalog language (English,
// Spanish, Italian) uses the one form for exactly 1 only.
std::vector<std::string> pluralKeys(std::string_view key, double count) {
  std::vector<std::string> keys;
  if (count == 0)
    keys.push_back(std::string(key) + "_zero");
  // The sign is dropped, so -1 gives "apples_one", while 1.5 and 0 give "apples_other".
  keys.push_back(std::string(key) + (std::fabs(count) == 1 ? "_one" : "_other"));
  return keys;
}

std::optional<double> countOf(const Params& params) {
  for (const Param& param : params) {
    // The first parameter with this name decides; if it holds no number, the result is empty and
    // no plural key is tried.
    if (param.name() == "count")
      return param.number();
  }
  return std::nullopt;
}

std::optional<std::string_view> findIn(const Catalog& catalog, std::string_view key,
                                       std::optional<double> count) {
  if (count) {
    for (const std::string& pluralKey : pluralKeys(key, *count)) {
      if (auto text = catalog.find(pluralKey))
        return text;
    }
  }
  return catalog.find(key);
}

}  // namespace

Translator::Translator(std::shared_ptr<const Catalogs> catalogs, std::string language)
    : catalogs_(std::move(catalogs)), language_(std::move(language)) {}

std::string Translator::translate(std::string_view key, const Params& params) const {
  std::optional<double> count = countOf(params);
  const Catalog* current = catalogs_ ? catalogs_->find(language_) : nullptr;
  const Catalog* fallback = catalogs_ ? catalogs_->find(kFallbackLanguage) : nullptr;
  for (const Catalog* catalog : {current, fallback}) {
    if (!catalog)
      continue;
    if (auto text = findIn(*catalog, key, count))
      return fillPlaceholders(*text, params);
    // When the current language is the fallback, both entries are the same catalog, so a second
    // identical search is skipped.
    if (catalog == fallback)
      break;
  }
  return std::string(key);
}

void Translator::setLanguage(std::string language) {
  language_ = std::move(language);
  // Told a copy: a listener may set another language meanwhile.
  const std::string chosen = language_;
  listeners_.notify(chosen);
}

events::Subscription Translator::onLanguageChange(LanguageListener listener) {
  return listeners_.subscribe(std::move(listener));
}

std::string Translator::weekdayName(int number) const {
  auto day = findWeekday(number);
  return day ? translate(day->messageKey) : std::string();
}

}  // namespace kovra::i18n
