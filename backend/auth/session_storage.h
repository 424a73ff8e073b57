#pragma once

// Where the main client keeps its session between runs. The session holds
// tokens, so the real store is the operating system's credential store.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/async/task.h"

namespace kovra::backend {

class SessionStorage {
 public:
  virtual ~SessionStorage() = default;
  virtual async::Task<std::optional<std::string>> load() = 0;
  virtual async::Task<void> save(std::string value) = 0;
  // Whether the stored session is gone; false leaves it to be removed before
  // anything is restored again.
  virtual async::Task<bool> clear() = 0;
};

// Keeps the value in memory: the fallback when no credential store runs, and
// the storage of tests. Storages made over one shared value see each other's
// saves, so a session outlives the clients built over it, as the credential
// store's does.
class MemorySessionStorage final : public SessionStorage {
 public:
  using SharedValue = std::shared_ptr<std::optional<std::string>>;

  MemorySessionStorage() : value_(std::make_shared<std::optional<std::string>>()) {}
  explicit MemorySessionStorage(SharedValue value) : value_(std::move(value)) {}

  async::Task<std::optional<std::string>> load() override { co_return *value_; }
  async::Task<void> save(std::string value) override {
    *value_ = std::move(value);
    co_return;
  }
  async::Task<bool> clear() override {
    value_->reset();
    co_return true;
  }

 private:
  SharedValue value_;
};

// The Secret Service (libsecret) entry of this application. If the service
// cannot be reached the storage logs a warning once and keeps the session
// in memory only, shared by every storage of the process (so every window),
// so it does not survive a restart.
// A sign-out whose removal from the store failed leaves the file
// `pendingClear` behind: the next load removes the entry again and restores
// nothing. Empty: no such file is kept.
std::unique_ptr<SessionStorage> createCredentialStoreSessionStorage(
    std::filesystem::path pendingClear = {});

}  // namespace kovra::backend
