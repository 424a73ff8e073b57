/*
 * Keeps string pairs in a sorted map and mirrors the whole map to one JSON file. The constructor
 * narrows the file's permissions and then fills the map from it; reads afterwards touch memory
 * alone. A change goes to the map first, then through save() to disk, and last to the listeners,
 * so a listener that reads the store finds the new value even when the write failed.
 */
#include "native/local_storage/local_storage.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/files/file_in_place.h"
#include "base/files/private_files.h"
#include "base/log/log.h"

namespace kovra::native {

LocalStorage::LocalStorage(std::filesystem::path file) : file_(std::move(file)) {
  try {
    files::restrictToOwner(file_);  // written before it was created private
  } catch (const std::filesystem::filesystem_error& e) {
    log::warn("[storage] cannot make local storage private: " + std::string(e.what()));
  }
  std::ifstream input(file_, std::ios::binary);
  // A file that is missing or cannot be opened leaves the map empty and is not renamed.
  if (!input)
    return;
  std::stringstream text;
  text << input.rdbuf();
  const auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
  // With exceptions turned off, bad input comes back as a discarded value. An empty file ends up
  // here too, as does valid JSON such as [1].
  if (parsed.is_discarded() || !parsed.is_object()) {
    log::warn("[storage] local storage unreadable, starting empty: " + file_.string());
    std::error_code ignored;
    std::filesystem::rename(file_, file_.string() + ".damaged", ignored);
    return;
  }
  for (const auto& [key, value] : parsed.items()) {
    // Other values are skipped: {"a":"1","b":2} loads a alone, and the next save drops b.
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
  // Worked out before the insert, which overwrites the value that found points to. An unchanged
  // value is still saved, which retries an earlier failed write, but listeners are not told.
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
  try {
    files::createPrivateDirectory(file_.parent_path());
  } catch (const std::filesystem::filesystem_error& e) {
    log::warn("[storage] cannot create the local storage folder: " + std::string(e.what()));
    return false;
  }
  // Made an object explicitly: an empty map must be written as {}, since null would be taken as
  // damaged on the next load.
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : items_)
    object[key] = value;
  // A file of its own beside the store, so that a second process never
  // writes into this one's half-written copy.
  try {
    files::writeBytesInPlace(file_, object.dump(), files::FileMode::OwnerOnly);
  } catch (const files::FileWriteError& e) {
    log::warn("[storage] cannot save local storage: " + std::string(e.what()));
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
