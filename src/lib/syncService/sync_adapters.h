#pragma once

// What the generic engine needs from this application: the local store over
// the mirror's bookkeeping, and the backend calls over the main client.

#include "backend/backend_client.h"
#include "src/lib/db/database.h"
#include "sync-engine/sync_engine_config.h"

namespace kovra::sync_service {

// getPendingSync, clearPendingSync, hardDeleteRow, markRowAttempt and
// deadLetterRow of the mirror; no re-read and no queued calls.
sync::LocalStore localStoreFor(db::Database& database);

class BackendSyncAdapter final : public sync::SyncBackend {
 public:
  explicit BackendSyncAdapter(backend::BackendClient& client) : client_(client) {}

  async::Task<std::optional<std::string>> currentUserId() override;
  async::Task<std::optional<sync::ErrorObject>> upsert(std::string table, nlohmann::json records,
                                                       std::string conflictTarget) override;
  async::Task<std::optional<sync::ErrorObject>> deleteById(std::string table,
                                                           std::string id) override;
  async::Task<std::optional<sync::ErrorObject>> rpc(std::string function,
                                                    nlohmann::json args) override;

 private:
  backend::BackendClient& client_;
};

// The text kept with a dead-lettered row: the error's message, else the error as JSON.
std::string deadLetterText(const sync::ErrorObject& error);

}  // namespace kovra::sync_service
