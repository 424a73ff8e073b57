#pragma once

// The table calls of synchronisation: pushes of the six push tables and the
// pull's reads.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/backend_client.h"

namespace kovra::backend {

// Upserts a batch (a JSON array) resolving conflicts on `conflictTarget`.
async::Task<Status> upsertRows(BackendClient& client, std::string table, nlohmann::json rows,
                               std::string conflictTarget = "id");
async::Task<Status> deleteRowById(BackendClient& client, std::string table, std::string id);
// Sets `fields` on the row `id`; no row changed (absent, or not this user's
// to change) is a permission failure.
async::Task<Status> updateRowById(BackendClient& client, std::string table, std::string id,
                                  nlohmann::json fields);

async::Task<Result<nlohmann::json>> fetchProfilesByIds(BackendClient& client,
                                                       std::vector<std::string> ids);
async::Task<Result<nlohmann::json>> fetchRelationships(BackendClient& client,
                                                       std::string professionalId);
// The trainer's routines, each with its days, exercises and sets embedded.
async::Task<Result<nlohmann::json>> fetchRoutineTrees(BackendClient& client, std::string trainerId);
async::Task<Result<nlohmann::json>> fetchExerciseLogs(BackendClient& client,
                                                      std::vector<std::string> clientIds);

// One page of set logs of at most 100 clients, ordered by id.
struct SetLogPageRequest {
  std::vector<std::string> clientIds;
  std::optional<std::string> createdAfter;  // ISO 8601
  std::optional<std::string> afterId;
  std::int64_t limit = 1000;
};
async::Task<Result<nlohmann::json>> fetchSetLogPage(BackendClient& client,
                                                    SetLogPageRequest request);
// One page of the ids of set logs logged at or after `loggedFrom` (ISO 8601).
async::Task<Result<nlohmann::json>> fetchSetLogIdPage(BackendClient& client,
                                                      std::vector<std::string> clientIds,
                                                      std::string loggedFrom,
                                                      std::optional<std::string> afterId,
                                                      std::int64_t limit = 1000);

// The trainer's notifications created at or after `since` (ISO 8601), newest first, at most 200:
// what the notification listener's backfill reads after each (re)connection.
async::Task<Result<nlohmann::json>> fetchNotificationsSince(BackendClient& client,
                                                            std::string profileId,
                                                            std::string since);

}  // namespace kovra::backend
