/*
 * Keeps one session string through libsecret's asynchronous calls, each begun by a start lambda,
 * awaited through GAsyncAwaiter and completed by its matching finish function. A lookup or save
 * that fails, or a sign-out whose removal fails, switches the object to fallback_, and nothing
 * switches it back. A failed sign-out also leaves the pendingClear_ file, which load checks before
 * anything else, so that state survives a restart while the value in memory does not.
 */
#include <fcntl.h>
#include <libsecret/secret.h>
#include <unistd.h>

#include "backend/auth/session_storage.h"
#include "base/async/gio_awaiter.h"
#include "base/log/log.h"

namespace kovra::backend {
namespace {

const SecretSchema* sessionSchema() {
  // Static because the asynchronous calls receive its address and finish later. The attribute list
  // ends at the null name.
  static const SecretSchema schema = {
      "com.brindlework.tervala.kovra.desktop.Session",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

constexpr const char* kEntry = "backend-session";

// Every window's storage stands for the same entry of the credential store,
// so without a store they share one value in memory: a window opened later
// finds the session the first one signed in with.
MemorySessionStorage::SharedValue processWideFallbackValue() {
  static const auto value = std::make_shared<std::optional<std::string>>();
  return value;
}

class CredentialStoreSessionStorage final : public SessionStorage {
 public:
  explicit CredentialStoreSessionStorage(std::filesystem::path pendingClear)
      : pendingClear_(std::move(pendingClear)) {}

  async::Task<std::optional<std::string>> load() override {
    if (!pendingClear_.empty() && std::filesystem::exists(pendingClear_)) {
      // A sign-out could not remove the entry: it goes now, and nothing of it
      // signs the previous trainer back in.
      if (co_await clearEntry()) {
        std::error_code ignored;
        std::filesystem::remove(pendingClear_, ignored);
        log::info("[auth] the session a sign-out left in the credential store is removed");
      }
      // Nothing is returned whether or not the removal worked. After a failure the file stays, so
      // the next load tries again.
      co_return std::nullopt;
    }
    if (fallback_)
      co_return co_await fallback_->load();
    auto start = [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
      secret_password_lookup(sessionSchema(), cancellable, done, data, "entry", kEntry, nullptr);
    };
    auto result = co_await async::GAsyncAwaiter(start);
    glib::ErrorOut error;
    const glib::SecretTextPtr value(secret_password_lookup_finish(result.get(), error.out()));
    if (error) {
      useFallback(error.message());
      co_return co_await fallback_->load();
    }
    // No error and no value means the store answered but has no such entry. That is not a failure,
    // so the store stays in use.
    if (!value)
      co_return std::nullopt;
    co_return std::string(value.get());
  }

  async::Task<void> save(std::string value) override {
    if (fallback_)
      co_return co_await fallback_->save(std::move(value));
    // The lambda refers to this copy, which lives in the coroutine frame until the store call
    // ends. `value` stays intact, so it can still move into the fallback if the call fails.
    const std::string secret = value;
    auto start = [&secret](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
      secret_password_store(sessionSchema(), SECRET_COLLECTION_DEFAULT, "Tervala Kovra session",
                            secret.c_str(), cancellable, done, data, "entry", kEntry, nullptr);
    };
    auto result = co_await async::GAsyncAwaiter(start);
    glib::ErrorOut error;
    secret_password_store_finish(result.get(), error.out());
    if (error) {
      useFallback(error.message());
      co_await fallback_->save(std::move(value));
    }
  }

  async::Task<bool> clear() override {
    if (fallback_) {
      const bool cleared = co_await fallback_->clear();
      co_return cleared;
    }
    if (co_await clearEntry())
      co_return true;
    log::error("[auth] the session could not be removed from the credential store");
    markPendingClear();
    useFallback("the entry could not be removed");
    // The shared value may hold a session that another storage saved, so it is emptied too. The
    // answer is still false, because the entry remains in the store.
    co_await fallback_->clear();
    co_return false;
  }

 private:
  async::Task<bool> clearEntry() {
    auto start = [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
      secret_password_clear(sessionSchema(), cancellable, done, data, "entry", kEntry, nullptr);
    };
    auto result = co_await async::GAsyncAwaiter(start);
    glib::ErrorOut error;
    secret_password_clear_finish(result.get(), error.out());
    // Only an error counts as failure: when there was no entry to remove, libsecret reports no
    // error and this gives true.
    co_return !error;
  }

  void markPendingClear() {
    if (pendingClear_.empty())
      return;
    // The error can be ignored here: if the directory is missing, the open below fails and logs
    // it.
    std::error_code ignored;
    std::filesystem::create_directories(pendingClear_.parent_path(), ignored);
    // Nothing is written, since load only asks whether the file exists. One left by an earlier
    // failure is simply opened again.
    const int fd = ::open(pendingClear_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      log::error("[auth] cannot note the session left in the credential store");
      return;
    }
    ::close(fd);
  }

  void useFallback(const std::string& reason) {
    if (fallback_)
      return;
    // The reason names the D-Bus service, never the secret.
    log::warn("[auth] no credential store available (" + reason +
              "); the session will last only while the application runs");
    fallback_ = std::make_unique<MemorySessionStorage>(processWideFallbackValue());
  }

  std::filesystem::path pendingClear_;
  // Null while the credential store is in use.
  std::unique_ptr<MemorySessionStorage> fallback_;
};

}  // namespace

std::unique_ptr<SessionStorage> createCredentialStoreSessionStorage(
    std::filesystem::path pendingClear) {
  return std::make_unique<CredentialStoreSessionStorage>(std::move(pendingClear));
}

}  // namespace kovra::backend
