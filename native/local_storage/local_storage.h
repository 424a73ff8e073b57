#pragma once

// The pages' local storage, kept natively: one key-value store per origin,
// shared by every window, persisted as one JSON file. Values are not secrets
// (the backend session is kept elsewhere). Loop thread only.
//
// A write is on disk when setItem/removeItem return: the file is replaced
// atomically, so a crash leaves either the old or the new contents.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/events/listeners.h"

namespace kovra::native {

class LocalStorage {
 public:
  // Loads the store kept in `file`. A missing file is an empty store; an
  // unreadable one is set aside (renamed with ".damaged") and starts empty.
  explicit LocalStorage(std::filesystem::path file);
  LocalStorage(const LocalStorage&) = delete;
  LocalStorage& operator=(const LocalStorage&) = delete;

  std::optional<std::string> getItem(std::string_view key) const;
  // Returns false when the store could not be written; memory keeps the value.
  bool setItem(std::string_view key, std::string_view value);
  bool removeItem(std::string_view key);
  std::vector<std::string> keys() const;

  // Every window sharing the store hears of each changed key, its own
  // writes included, as pages hear of each other's through storage events.
  [[nodiscard]] events::Subscription onChange(std::function<void(const std::string& key)> listener);

  const std::filesystem::path& file() const { return file_; }

  // The file of an origin's store inside `directory` ("kovra://app" ->
  // "kovra_app.json").
  static std::filesystem::path fileFor(const std::filesystem::path& directory,
                                       std::string_view origin);

 private:
  bool save() const;

  std::filesystem::path file_;
  std::map<std::string, std::string, std::less<>> items_;
  events::Listeners<std::string> changes_;
};

}  // namespace kovra::native
