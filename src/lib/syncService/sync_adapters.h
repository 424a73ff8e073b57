#pragma once

// What the generic engine needs from this application: the local store over
// the mirror's bookkeeping, and the backend calls over the main client.

#include <functional>
#include <memory>
#include <stdexcept>

#include "backend/backend_result.h"
#include "src/lib/syncService/window_link.h"
#include "sync-engine/sync_engine_config.h"

namespace kovra::sync_service {

// getPendingSync, clearPendingSync, clearPushedRows, hardDeleteRow,
// markRowAttempt and deadLetterRow of the mirror; no queued calls.
sync::LocalStore localStoreFor(std::shared_ptr<WindowLink> window);

// An expired or revoked session is no answer about a row: a push that meets
// one (401, or a 403 about the token) is made once more after a refresh, and
// otherwise throws this, which stops the push without listing anything.
class SessionRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether `error` is about the session rather than the row.
bool aboutTheSession(const sync::ErrorObject& error);

class BackendSyncAdapter final : public sync::SyncBackend {
 public:
  explicit BackendSyncAdapter(std::shared_ptr<WindowLink> window) : window_(std::move(window)) {}

  async::Task<std::optional<std::string>> currentUserId() override;
  async::Task<std::optional<sync::ErrorObject>> upsert(std::string table, nlohmann::json records,
                                                       std::string conflictTarget) override;
  async::Task<std::optional<sync::ErrorObject>> updateById(std::string table, std::string id,
                                                           nlohmann::json fields) override;
  async::Task<std::optional<sync::ErrorObject>> deleteById(std::string table,
                                                           std::string id) override;
  async::Task<std::optional<sync::ErrorObject>> rpc(std::string function,
                                                    nlohmann::json args) override;

 private:
  // `call` (made again at most once, after a refresh of the session).
  async::Task<std::optional<sync::ErrorObject>> withLiveSession(
      std::function<async::Task<backend::Status>()> call);

 public:
 private:
  std::shared_ptr<WindowLink> window_;
};

// The text kept with a dead-lettered row: the error's message, else the error as JSON.
std::string deadLetterText(const sync::ErrorObject& error);

}  // namespace kovra::sync_service
