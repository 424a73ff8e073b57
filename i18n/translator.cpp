#include "i18n/translator.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "i18n/language.h"
#include "i18n/placeholders.h"
#include "i18n/weekdays.h"

namespace kovra::i18n {

struct LanguageSubscription::Registry {
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Translator::LanguageListener> listener;
  };

  bool contains(std::uint64_t id) const {
    return std::any_of(entries.begin(), entries.end(),
                       [id](const Entry& entry) { return entry.id == id; });
  }

  std::uint64_t nextId = 1;
  std::vector<Entry> entries;
};

LanguageSubscription::LanguageSubscription(LanguageSubscription&& other) noexcept
    : registry_(std::move(other.registry_)), id_(std::exchange(other.id_, 0)) {}

LanguageSubscription& LanguageSubscription::operator=(LanguageSubscription&& other) noexcept {
  if (this != &other) {
    reset();
    registry_ = std::move(other.registry_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void LanguageSubscription::reset() {
  if (auto registry = registry_.lock()) {
    std::erase_if(registry->entries,
                  [this](const Registry::Entry& entry) { return entry.id == id_; });
  }
  registry_.reset();
  id_ = 0;
}

namespace {

// The plural forms to try for `count`, most specific first. Every catalog language (English,
// Spanish, Italian) uses the one form for exactly 1 only.
std::vector<std::string> pluralKeys(std::string_view key, double count) {
  std::vector<std::string> keys;
  if (count == 0)
    keys.push_back(std::string(key) + "_zero");
  keys.push_back(std::string(key) + (std::fabs(count) == 1 ? "_one" : "_other"));
  return keys;
}

std::optional<double> countOf(const Params& params) {
  for (const Param& param : params) {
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
    : catalogs_(std::move(catalogs)),
      language_(std::move(language)),
      listeners_(std::make_shared<LanguageSubscription::Registry>()) {}

std::string Translator::translate(std::string_view key, const Params& params) const {
  std::optional<double> count = countOf(params);
  const Catalog* current = catalogs_ ? catalogs_->find(language_) : nullptr;
  const Catalog* fallback = catalogs_ ? catalogs_->find(kFallbackLanguage) : nullptr;
  for (const Catalog* catalog : {current, fallback}) {
    if (!catalog)
      continue;
    if (auto text = findIn(*catalog, key, count))
      return fillPlaceholders(*text, params);
    if (catalog == fallback)
      break;
  }
  return std::string(key);
}

void Translator::setLanguage(std::string language) {
  language_ = std::move(language);
  // A listener may subscribe or unsubscribe others while being told; only those still
  // registered when their turn comes are called.
  // Held here too, in case a listener ends this translator.
  const std::string chosen = language_;
  const auto registry = listeners_;
  const std::vector<LanguageSubscription::Registry::Entry> toTell = registry->entries;
  for (const auto& entry : toTell) {
    if (registry->contains(entry.id))
      (*entry.listener)(chosen);
  }
}

LanguageSubscription Translator::onLanguageChange(LanguageListener listener) {
  std::uint64_t id = listeners_->nextId++;
  listeners_->entries.push_back({id, std::make_shared<LanguageListener>(std::move(listener))});
  return LanguageSubscription(listeners_, id);
}

std::string Translator::weekdayName(int number) const {
  auto day = findWeekday(number);
  return day ? translate(day->messageKey) : std::string();
}

}  // namespace kovra::i18n
