#pragma once

// What a sync engine is made from. The engine knows nothing about the
// application's tables: everything table-specific comes in here.

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/errors/thrown_value.h"
#include "base/async/task.h"
#include "native/services/sql/sql_value.h"

namespace kovra::sync {

using backend::ErrorObject;
using native::sql::SqlRow;
using native::sql::SqlRows;

// A connectivity report; each value true, false or unknown.
struct ConnectivityState {
  std::optional<bool> isConnected;
  std::optional<bool> isInternetReachable;

  // Online unless a value says false: unknown counts as reachable.
  bool online() const { return isConnected != false && isInternetReachable != false; }
};

class ConnectivityProvider {
 public:
  using Listener = std::function<void(const ConnectivityState&)>;
  // Ends a subscription when called.
  using Unsubscribe = std::function<void()>;

  virtual ~ConnectivityProvider() = default;
  virtual async::Task<ConnectivityState> fetch() = 0;
  // Calls `listener` with a fresh state on every change.
  virtual Unsubscribe subscribe(Listener listener) = 0;
};

// The backend operations the engine uses. Answers carry their failure as an
// error object rather than throwing; a thrown exception is a transport fault.
class SyncBackend {
 public:
  virtual ~SyncBackend() = default;
  // The signed-in user's id as verified by the server, or nothing.
  virtual async::Task<std::optional<std::string>> currentUserId() = 0;
  // Upserts `records` (a JSON array) resolving conflicts on `conflictTarget`.
  virtual async::Task<std::optional<ErrorObject>> upsert(std::string table, nlohmann::json records,
                                                         std::string conflictTarget) = 0;
  virtual async::Task<std::optional<ErrorObject>> deleteById(std::string table, std::string id) = 0;
  // Sets `fields` on the row `id` that exists on the server; a row the
  // server does not let this user change is a permission failure ("42501").
  virtual async::Task<std::optional<ErrorObject>> updateById(std::string table, std::string id,
                                                             nlohmann::json fields) = 0;
  virtual async::Task<std::optional<ErrorObject>> rpc(std::string function,
                                                      nlohmann::json args) = 0;
};

struct PushTable {
  std::string tableName;
  // The server record for a pending row, or nothing to leave the row out of this push.
  std::function<std::optional<nlohmann::json>(const SqlRow&)> mapRow;
  // True for a tombstone to delete on the server. Optional.
  std::function<bool(const SqlRow&)> isDelete;
  // Column list of the upsert's conflict resolution; "id" when empty.
  std::string conflictTarget;
  // The server creates these rows itself: each pending row is sent as an
  // update of the fields mapRow gives (besides "id"), never inserted.
  bool updatesOnly = false;
};

// A remote procedure call queued while offline.
struct QueuedRpc {
  std::string id;
  std::string fn;
  nlohmann::json args;
  std::string enqueuedAt;
};

// The local store adapter. Required: getPendingSync and clearPendingSync; the
// others are optional and change what the engine can do when present.
struct LocalStore {
  std::function<async::Task<SqlRows>(std::string table)> getPendingSync;
  std::function<async::Task<void>(std::string table, std::string id)> clearPendingSync;
  std::function<async::Task<void>(std::string table, std::string id)> hardDeleteRow;
  std::function<async::Task<std::int64_t>(std::string table, std::string id)> markRowAttempt;
  std::function<async::Task<void>(std::string table, std::string id, ErrorObject error)>
      deadLetterRow;
  std::function<async::Task<std::optional<SqlRow>>(std::string table, std::string id)> readRow;
  // Settles accepted rows in one go: clears the flag of each row that still
  // holds the values it was pushed with, and returns the ids it cleared. Used
  // instead of readRow and clearPendingSync when present.
  std::function<async::Task<std::vector<std::string>>(std::string table, std::vector<SqlRow> rows)>
      clearPushedRows;
  std::function<async::Task<std::vector<QueuedRpc>>()> getQueuedRpcs;
  std::function<async::Task<void>(std::string id)> removeQueuedRpc;
  std::function<async::Task<std::int64_t>(std::string id)> markRpcAttempt;
  std::function<async::Task<void>(std::string id, ErrorObject error)> deadLetterRpc;
};

struct SyncHooks {
  std::function<void()> onSyncStart;
  std::function<void()> onNoUser;
  std::function<void()> onSyncSuccess;
  std::function<void(const std::exception_ptr& error)> onSyncError;
  std::function<void(const std::string& table, const SqlRow& row, const ErrorObject& error)>
      onPushError;
  std::function<void(const std::string& table, std::int64_t count)> onPushed;
  std::function<void(const std::string& table, const SqlRow& row, const ErrorObject& error)>
      onRowDeadLetter;
  std::function<void(const QueuedRpc& rpc, const ErrorObject& error)> onRpcError;
  std::function<void(const QueuedRpc& rpc, const ErrorObject& error)> onRpcDeadLetter;
  std::function<void(const std::string& fn)> onRpcReplayed;
};

// Destination of the engine's log lines; each is optional and a missing one discards.
struct SyncLogger {
  std::function<void(const std::string&)> log;
  std::function<void(const std::string&)> warn;
  std::function<void(const std::string&)> error;
};

struct SyncEngineConfig {
  // Shared with every cycle, which may outlive the engine.
  std::shared_ptr<SyncBackend> supabase;
  std::shared_ptr<ConnectivityProvider> connectivity;
  LocalStore localStore;
  std::vector<PushTable> pushTables;
  std::function<async::Task<void>(std::string userId)> pull;
  SyncHooks hooks;
  // Numbers rather than durations so that nonsense (NaN, negatives) can be refused by name.
  double intervalMs = 300000;
  double userFetchTimeoutMs = 5000;
  double connectivityDebounceMs = 1000;
  double cycleTimeoutMs = 120000;
  std::string label = "sync";
  SyncLogger logger;
};

}  // namespace kovra::sync
