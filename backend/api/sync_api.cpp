/*
 * Moves rows between the local store's sync and the backend's tables: generic upsert, delete and
 * update by id, plus the reads that fetch a trainer's data. A call builds one query, awaits it
 * once and returns the outcome as a value, without retrying. Writes return an optional error,
 * while reads hand the JSON on unparsed. The two set-log reads deliver one page at a time, so the
 * caller has to repeat them with the last id received.
 */
#include "backend/api/sync_api.h"

namespace kovra::backend {
namespace {

// The in() filter is given JSON values, so the ids are wrapped one by one in their given order.
std::vector<nlohmann::json> asJsonList(const std::vector<std::string>& ids) {
  return std::vector<nlohmann::json>(ids.begin(), ids.end());
}

}  // namespace

async::Task<Status> upsertRows(BackendClient& client, std::string table, nlohmann::json rows,
                               std::string conflictTarget) {
  auto answer = co_await client.rest().execute(
      RestQuery(table).upsert(std::move(rows), std::move(conflictTarget)));
  co_return answer.error;
}

async::Task<Status> deleteRowById(BackendClient& client, std::string table, std::string id) {
  // Success means that no error was reported; unlike updateRowById, this does not look at how many
  // rows matched.
  auto answer = co_await client.rest().execute(RestQuery(table).remove().eq("id", id));
  co_return answer.error;
}

async::Task<Status> updateRowById(BackendClient& client, std::string table, std::string id,
                                  nlohmann::json fields) {
  // Selecting the id after the update asks for the changed rows back, which is what lets the check
  // below notice that none matched.
  auto answer = co_await client.rest().execute(
      RestQuery(table).update(std::move(fields)).eq("id", id).select("id"));
  if (answer.error)
    co_return answer.error;
  // An update that matches nothing is no error to the server, so one is made here, shaped like a
  // refusal with code 42501 and status 403. For table "routines" and id "r1" the message reads "No
  // routines row r1 could be changed".
  if (!answer.data || !answer.data->is_array() || answer.data->empty()) {
    ErrorObject refused = errorWithMessage("No " + table + " row " + id + " could be changed");
    refused.code = "42501";
    refused.status = 403;
    co_return std::optional<ErrorObject>(std::move(refused));
  }
  co_return std::nullopt;
}

async::Task<Result<nlohmann::json>> fetchProfilesByIds(BackendClient& client,
                                                       std::vector<std::string> ids) {
  co_return co_await client.rest().execute(
      RestQuery("profiles").select().in("id", asJsonList(ids)));
}

async::Task<Result<nlohmann::json>> fetchRelationships(BackendClient& client,
                                                       std::string professionalId) {
  co_return co_await client.rest().execute(
      RestQuery("professional_clients").select().eq("professional_id", professionalId));
}

async::Task<Result<nlohmann::json>> fetchRoutineTrees(BackendClient& client,
                                                      std::string trainerId) {
  // The nested select brings routines with their days, exercises and sets in one answer, so no
  // further request per level is needed.
  co_return co_await client.rest().execute(
      RestQuery("routines")
          .select("*, routine_days(*, exercises(*, exercise_sets(*)))")
          .eq("trainer_id", trainerId));
}

async::Task<Result<nlohmann::json>> fetchExerciseLogs(BackendClient& client,
                                                      std::vector<std::string> clientIds) {
  co_return co_await client.rest().execute(
      RestQuery("exercise_logs").select().in("client_id", asJsonList(clientIds)));
}

async::Task<Result<nlohmann::json>> fetchSetLogPage(BackendClient& client,
                                                    SetLogPageRequest request) {
  RestQuery query("exercise_set_logs");
  query.select().in("client_id", asJsonList(request.clientIds));
  // Both bounds are optional and strict. A first page leaves afterId out; later pages pass the
  // last id received, and the strict comparison keeps that row from coming twice.
  if (request.createdAfter)
    query.gt("created_at", *request.createdAfter);
  if (request.afterId)
    query.gt("id", *request.afterId);
  // Paging by id works only because the rows are sorted by id. With a limit of 2 and ids a, b, c,
  // the first page gives a and b, and afterId b then gives c.
  query.order("id").limit(request.limit);
  co_return co_await client.rest().execute(std::move(query));
}

async::Task<Result<nlohmann::json>> fetchSetLogIdPage(BackendClient& client,
                                                      std::vector<std::string> clientIds,
                                                      std::string loggedFrom,
                                                      std::optional<std::string> afterId,
                                                      std::int64_t limit) {
  RestQuery query("exercise_set_logs");
  // The lower bound on logged_at includes the given moment and has to stay the same from page to
  // page, while afterId moves forward.
  query.select("id").in("client_id", asJsonList(clientIds)).gte("logged_at", loggedFrom);
  if (afterId)
    query.gt("id", *afterId);
  query.order("id").limit(limit);
  co_return co_await client.rest().execute(std::move(query));
}

async::Task<Result<nlohmann::json>> fetchNotificationsSince(BackendClient& client,
                                                            std::string profileId,
                                                            std::string since) {
  // The bound includes since itself, so a notification created at exactly that moment is returned.
  // Sorting happens before the cut at 200 rows, so the order decides which ones remain when more
  // match.
  co_return co_await client.rest().execute(RestQuery("notifications")
                                               .select("id, type, data, created_at")
                                               .eq("profile_id", profileId)
                                               .gte("created_at", since)
                                               .order("created_at", false)
                                               .limit(200));
}

}  // namespace kovra::backend
