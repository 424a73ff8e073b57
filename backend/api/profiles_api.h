#pragma once

// The profile, role and account calls of the backend.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/backend_client.h"

namespace kovra::backend {

// The own profile, zero or one row (the pull).
async::Task<Result<nlohmann::json>> fetchProfileIfAny(BackendClient& client, std::string userId);
// The own profile, exactly one row (the profile load); fails unless one row matches.
async::Task<Result<nlohmann::json>> fetchProfile(BackendClient& client, std::string userId);
// Whether the user has confirmed a role; exactly one row.
async::Task<Result<bool>> fetchRoleConfirmed(BackendClient& client, std::string userId);
// Makes the user a trainer with a confirmed role.
async::Task<Status> confirmTrainerRole(BackendClient& client, std::string userId);
// Writes the given profile columns (never notification_prefs, which merges).
async::Task<Status> updateProfile(BackendClient& client, std::string userId, nlohmann::json patch);
// Merges the changed preference keys; the answer is the complete merged object.
async::Task<Result<nlohmann::json>> mergeNotificationPrefs(BackendClient& client,
                                                           nlohmann::json changed);
async::Task<Status> touchLastSeen(BackendClient& client);
// Deletes the signed-in account; the settings screen's danger zone calls it.
async::Task<Status> deleteAccount(BackendClient& client);
// True when the profile owns an active gym.
async::Task<Result<bool>> ownsActiveGym(BackendClient& client, std::string profileId);
// True for the refusal that means the account still owns a gym: the settings screen
// tells the trainer to transfer or close the gym first.
bool isGymOwnerRefusal(const ErrorObject& error);

}  // namespace kovra::backend
