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

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::upsert(
    std::string table, nlohmann::json records, std::string conflictTarget) {
  co_return co_await backend::upsertRows(window_->client(), std::move(table), std::move(records),
                                         std::move(conflictTarget));
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::updateById(
    std::string table, std::string id, nlohmann::json fields) {
  co_return co_await backend::updateRowById(window_->client(), std::move(table), std::move(id),
                                            std::move(fields));
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::deleteById(std::string table,
                                                                             std::string id) {
  co_return co_await backend::deleteRowById(window_->client(), std::move(table), std::move(id));
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::rpc(std::string function,
                                                                      nlohmann::json args) {
  const auto answer = co_await window_->client().rest().rpc(std::move(function), std::move(args));
  co_return answer.error;
}

}  // namespace kovra::sync_service
