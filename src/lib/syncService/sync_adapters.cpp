#include "src/lib/syncService/sync_adapters.h"

#include "backend/api/sync_api.h"
#include "src/lib/db/sync_bookkeeping.h"

namespace kovra::sync_service {

std::string deadLetterText(const sync::ErrorObject& error) {
  if (error.message)
    return *error.message;
  nlohmann::json json = nlohmann::json::object();
  if (error.code)
    json["code"] = *error.code;
  if (error.details)
    json["details"] = *error.details;
  if (error.hint)
    json["hint"] = *error.hint;
  if (error.status)
    json["status"] = *error.status;
  return json.dump();
}

sync::LocalStore localStoreFor(std::shared_ptr<WindowLink> window) {
  sync::LocalStore store;
  store.getPendingSync = [window](std::string table) {
    return db::getPendingSync(window->database(), std::move(table));
  };
  store.clearPendingSync = [window](std::string table, std::string id) {
    return db::clearPendingSync(window->database(), std::move(table), std::move(id));
  };
  // An edit saved while its row's upsert is in flight keeps the row pending.
  store.clearPushedRows = [window](std::string table, std::vector<sync::SqlRow> rows) {
    return db::clearPushedRows(window->database(), std::move(table), std::move(rows));
  };
  store.hardDeleteRow = [window](std::string table, std::string id) {
    return db::hardDeleteRow(window->database(), std::move(table), std::move(id));
  };
  store.markRowAttempt = [window](std::string table, std::string id) {
    return db::markRowAttempt(window->database(), std::move(table), std::move(id));
  };
  store.deadLetterRow = [window](std::string table, std::string id, sync::ErrorObject error) {
    return db::deadLetterRow(window->database(), std::move(table), std::move(id),
                             deadLetterText(error));
  };
  return store;
}

async::Task<std::optional<std::string>> BackendSyncAdapter::currentUserId() {
  const auto user = co_await window_->client().auth().getUser();
  if (!user.ok())
    co_return std::nullopt;
  co_return user.data->id;
}

bool aboutTheSession(const sync::ErrorObject& error) {
  if (error.status == 401)
    return true;
  // PostgREST's codes for a token it cannot accept: PGRST300 to PGRST303.
  return error.status == 403 && error.code && error.code->starts_with("PGRST30");
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::withLiveSession(
    std::function<async::Task<backend::Status>()> call) {
  std::optional<sync::ErrorObject> error = co_await call();
  if (!error || !aboutTheSession(*error))
    co_return error;
  const auto refreshed = co_await window_->client().auth().refreshSession();
  if (refreshed.ok()) {
    error = co_await call();
    if (!error || !aboutTheSession(*error))
      co_return error;
  }
  throw SessionRefused("the session was refused: " + error->message.value_or("no message"));
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::upsert(
    std::string table, nlohmann::json records, std::string conflictTarget) {
  auto& client = window_->client();
  std::function<async::Task<backend::Status>()> call = [&client, &table, &records,
                                                        &conflictTarget] {
    return backend::upsertRows(client, table, records, conflictTarget);
  };
  co_return co_await withLiveSession(std::move(call));
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::updateById(
    std::string table, std::string id, nlohmann::json fields) {
  auto& client = window_->client();
  std::function<async::Task<backend::Status>()> call = [&client, &table, &id, &fields] {
    return backend::updateRowById(client, table, id, fields);
  };
  co_return co_await withLiveSession(std::move(call));
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::deleteById(std::string table,
                                                                             std::string id) {
  auto& client = window_->client();
  std::function<async::Task<backend::Status>()> call = [&client, &table, &id] {
    return backend::deleteRowById(client, table, id);
  };
  co_return co_await withLiveSession(std::move(call));
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::rpc(std::string function,
                                                                      nlohmann::json args) {
  const auto answer = co_await window_->client().rest().rpc(std::move(function), std::move(args));
  co_return answer.error;
}

}  // namespace kovra::sync_service
