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

sync::LocalStore localStoreFor(db::Database& database) {
  db::Database* db = &database;
  sync::LocalStore store;
  store.getPendingSync = [db](std::string table) {
    return db::getPendingSync(*db, std::move(table));
  };
  store.clearPendingSync = [db](std::string table, std::string id) {
    return db::clearPendingSync(*db, std::move(table), std::move(id));
  };
  store.hardDeleteRow = [db](std::string table, std::string id) {
    return db::hardDeleteRow(*db, std::move(table), std::move(id));
  };
  store.markRowAttempt = [db](std::string table, std::string id) {
    return db::markRowAttempt(*db, std::move(table), std::move(id));
  };
  store.deadLetterRow = [db](std::string table, std::string id, sync::ErrorObject error) {
    return db::deadLetterRow(*db, std::move(table), std::move(id), deadLetterText(error));
  };
  return store;
}

async::Task<std::optional<std::string>> BackendSyncAdapter::currentUserId() {
  const auto user = co_await client_.auth().getUser();
  if (!user.ok())
    co_return std::nullopt;
  co_return user.data->id;
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::upsert(
    std::string table, nlohmann::json records, std::string conflictTarget) {
  co_return co_await backend::upsertRows(client_, std::move(table), std::move(records),
                                         std::move(conflictTarget));
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::deleteById(std::string table,
                                                                             std::string id) {
  co_return co_await backend::deleteRowById(client_, std::move(table), std::move(id));
}

async::Task<std::optional<sync::ErrorObject>> BackendSyncAdapter::rpc(std::string function,
                                                                      nlohmann::json args) {
  const auto answer = co_await client_.rest().rpc(std::move(function), std::move(args));
  co_return answer.error;
}

}  // namespace kovra::sync_service
