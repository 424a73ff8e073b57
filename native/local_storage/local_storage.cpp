#include "native/local_storage/local_storage.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/log/log.h"

namespace kovra::native {

LocalStorage::LocalStorage(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream input(file_, std::ios::binary);
  if (!input)
    return;
  std::stringstream text;
  text << input.rdbuf();
  const auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    log::warn("[storage] local storage unreadable, starting empty: " + file_.string());
    std::error_code ignored;
    std::filesystem::rename(file_, file_.string() + ".damaged", ignored);
    return;
  }
  for (const auto& [key, value] : parsed.items()) {
    if (value.is_string())
      items_.emplace(key, value.get<std::string>());
  }
}

std::optional<std::string> LocalStorage::getItem(std::string_view key) const {
  auto found = items_.find(key);
  if (found == items_.end())
    return std::nullopt;
  return found->second;
}

bool LocalStorage::setItem(std::string_view key, std::string_view value) {
  auto found = items_.find(key);
  const bool changed = found == items_.end() || found->second != value;
  items_.insert_or_assign(std::string(key), std::string(value));
  const bool saved = save();
  if (changed)
    changes_.notify(std::string(key));
  return saved;
}

bool LocalStorage::removeItem(std::string_view key) {
  auto found = items_.find(key);
  if (found == items_.end())
    return true;
  items_.erase(found);
  const bool saved = save();
  changes_.notify(std::string(key));
  return saved;
}

events::Subscription LocalStorage::onChange(std::function<void(const std::string& key)> listener) {
  return changes_.subscribe(std::move(listener));
}

std::vector<std::string> LocalStorage::keys() const {
  std::vector<std::string> result;
  for (const auto& [key, value] : items_)
    result.push_back(key);
  return result;
}

bool LocalStorage::save() const {
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : items_)
    object[key] = value;
  const std::filesystem::path temporary = file_.string() + ".tmp";
  {
    std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
    output << object.dump();
    output.flush();
    if (!output) {
      log::warn("[storage] cannot write local storage: " + temporary.string());
      return false;
    }
  }
  std::filesystem::rename(temporary, file_, error);
  if (error) {
    log::warn("[storage] cannot replace local storage: " + error.message());
    return false;
  }
  return true;
}

std::filesystem::path LocalStorage::fileFor(const std::filesystem::path& directory,
                                            std::string_view origin) {
  std::string name;
  for (char c : origin) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain)
      name += c;
    else if (name.empty() || name.back() != '_')
      name += '_';
  }
  return directory / (name + ".json");
}

}  // namespace kovra::native
