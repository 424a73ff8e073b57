#include "native/local_storage/local_storage.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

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

namespace {

// A temporary file of our own beside `file`, created 0600 (mkstemp's mode),
// written whole; empty when it could not be. Nobody else ever writes it.
std::filesystem::path writeTemporaryBeside(const std::filesystem::path& file,
                                           const std::string& bytes) {
  std::string name = file.string() + ".XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    log::warn("[storage] cannot write local storage: " + name + ": " + std::strerror(errno));
    return {};
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto wrote = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      break;
    written += static_cast<std::size_t>(wrote);
  }
  const bool closed = ::close(fd) == 0;
  if (written < bytes.size() || !closed) {
    log::warn("[storage] cannot write local storage: " + name);
    std::error_code ignored;
    std::filesystem::remove(name, ignored);
    return {};
  }
  return name;
}

}  // namespace

bool LocalStorage::save() const {
  try {
    files::createPrivateDirectory(file_.parent_path());
  } catch (const std::filesystem::filesystem_error& e) {
    log::warn("[storage] cannot create the local storage folder: " + std::string(e.what()));
    return false;
  }
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [key, value] : items_)
    object[key] = value;
  const auto temporary = writeTemporaryBeside(file_, object.dump());
  if (temporary.empty())
    return false;
  std::error_code error;
  std::filesystem::rename(temporary, file_, error);
  if (error) {
    log::warn("[storage] cannot replace local storage: " + error.message());
    std::filesystem::remove(temporary, error);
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
