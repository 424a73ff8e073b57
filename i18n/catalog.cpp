/*
 * Flattens a JSON tree of messages into one hash map from dotted key to text. The tree is walked
 * into a plain list first, and the list then fills the map. Lookups and key listings afterwards
 * read only that map.
 */
#include "i18n/catalog.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "base/log/log.h"

namespace kovra::i18n {
namespace {

using Json = nlohmann::json;

using KeyedTexts = std::vector<std::pair<std::string, std::string>>;

void collectTexts(const Json& node, const std::string& path, KeyedTexts& texts) {
  for (const auto& [name, value] : node.items()) {
    std::string key = path.empty() ? name : path + "." + name;
    if (value.is_object()) {
      collectTexts(value, key, texts);
    } else if (value.is_string()) {
      texts.emplace_back(std::move(key), value.get<std::string>());
    } else {
      // Arrays, numbers, booleans and null end up here; the walk goes on with the next member.
      log::warn("[i18n] skipping " + key + ": not a text");
    }
  }
}

}  // namespace

Catalog Catalog::fromJson(std::string_view json) {
  Json root = Json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded())
    throw std::runtime_error("catalog is not valid JSON");
  if (!root.is_object())
    throw std::runtime_error("catalog root is not an object");
  KeyedTexts texts;
  collectTexts(root, "", texts);
  Catalog catalog;
  // When a member name itself contains a dot, two paths can give the same key, and the one visited
  // later wins.
  for (auto& [key, text] : texts)
    catalog.texts_.insert_or_assign(std::move(key), std::move(text));
  return catalog;
}

std::optional<std::string_view> Catalog::find(std::string_view key) const {
  auto found = texts_.find(key);
  if (found == texts_.end())
    return std::nullopt;
  // The view points into the stored string, so it must not outlive this catalog.
  return found->second;
}

std::vector<std::string> Catalog::keys() const {
  std::vector<std::string> keys;
  keys.reserve(texts_.size());
  for (const auto& [key, text] : texts_)
    keys.push_back(key);
  // The hash map has no useful order, so sorting makes the result repeatable.
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace kovra::i18n
