/*
 * Reads and changes a user's profile, role and account through the backend's REST tables and
 * procedures. Reads pass the client's result through or reduce it to a yes or no, while writes
 * return just the optional error, where none means success. Backend failures travel as values in
 * the result, so callers check it before using the data.
 */
#include "backend/api/profiles_api.h"

#include "backend/api/procedure_answer.h"

namespace kovra::backend {

async::Task<Result<nlohmann::json>> fetchProfileIfAny(BackendClient& client, std::string userId) {
  co_return co_await client.rest().execute(
      RestQuery("profiles").select().eq("id", userId).maybeSingle());
}

async::Task<Result<nlohmann::json>> fetchProfile(BackendClient& client, std::string userId) {
  co_return co_await client.rest().execute(
      RestQuery("profiles").select().eq("id", userId).single());
}

async::Task<Result<bool>> fetchRoleConfirmed(BackendClient& client, std::string userId) {
  auto answer = co_await client.rest().execute(
      RestQuery("profiles").select("role_confirmed").eq("id", userId).single());
  if (!answer.ok())
    co_return Result<bool>::failure(*answer.error);
  const auto& row = *answer.data;
  // The object check comes first because value() throws on anything else. Reading the flag as JSON
  // with a null default avoids a type conversion that could throw, and comparing it with true
  // rejects 1, "true" and a missing key alike.
  co_return Result<bool>::success(row.is_object() &&
                                  row.value("role_confirmed", nlohmann::json()) == true);
}

async::Task<Status> confirmTrainerRole(BackendClient& client, std::string userId) {
  const nlohmann::json patch = {{"role", "trainer"}, {"role_confirmed", true}};
  auto answer =
      co_await client.rest().execute(RestQuery("profiles").update(patch).eq("id", userId));
  co_return answer.error;
}

async::Task<Status> updateProfile(BackendClient& client, std::string userId, nlohmann::json patch) {
  // erase() by key throws on JSON that is no object, hence the check first.
  if (patch.is_object())
    patch.erase("notification_prefs");
  // Nothing left to write counts as success and sends no request. A patch holding just
  // notification_prefs ends here, since the erase above empties it.
  if (!patch.is_object() || patch.empty())
    co_return std::nullopt;
  auto answer = co_await client.rest().execute(
      RestQuery("profiles").update(std::move(patch)).eq("id", userId));
  co_return answer.error;
}

async::Task<Result<nlohmann::json>> mergeNotificationPrefs(BackendClient& client,
                                                           nlohmann::json changed) {
  nlohmann::json args;
  args["p_patch"] = std::move(changed);
  auto answer = co_await client.rest().rpc("merge_notification_prefs", std::move(args));
  if (!answer.ok())
    co_return answer;
  // The procedure may answer with a one-row array or the bare object; callers get the object
  // either way, or null for an empty array.
  co_return Result<nlohmann::json>::success(firstRowOf(*answer.data));
}

async::Task<Status> touchLastSeen(BackendClient& client) {
  auto answer = co_await client.rest().rpc("touch_last_seen", nlohmann::json::object());
  co_return answer.error;
}

async::Task<Status> deleteAccount(BackendClient& client) {
  auto answer = co_await client.rest().rpc("delete_account", nlohmann::json::object());
  co_return answer.error;
}

async::Task<Result<bool>> ownsActiveGym(BackendClient& client, std::string profileId) {
  // One row is enough to prove ownership, so the query stops at the first match.
  auto answer = co_await client.rest().execute(RestQuery("gym_memberships")
                                                   .select("id")
                                                   .eq("profile_id", profileId)
                                                   .eq("role", "owner")
                                                   .eq("status", "active")
                                                   .limit(1));
  if (!answer.ok())
    co_return Result<bool>::failure(*answer.error);
  co_return Result<bool>::success(answer.data->is_array() && !answer.data->empty());
}

bool isGymOwnerRefusal(const ErrorObject& error) {
  // Either sign is enough. The message is optional, so it is tested before the search, which is
  // case-sensitive.
  return error.code == "23503" ||
         (error.message && error.message->find("transfer or close") != std::string::npos);
}

}  // namespace kovra::backend
