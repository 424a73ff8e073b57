/*
 * Lets a SyncEngine run with no network or database while a test steers both sides of it. The
 * engine calls the backend and store through their interfaces; the test sets public fields and
 * answer callbacks beforehand or between clock steps, and reads the recorded calls afterwards. The
 * store's adapter and the connectivity unsubscribers hold raw pointers to the fakes, so the fakes
 * must outlive the engine and its cycles. Rows built here carry the columns that the store's
 * lookups and the sample push table read.
 */
#pragma once

// In-memory stand-ins for the engine's backend, connectivity and local store,
// driven by the virtual clock.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/async/timer.h"
#include "sync-engine/sync_engine.h"

namespace kovra::sync::testing {

using namespace std::chrono_literals;

// The values must follow the order of the column list, which the rows share. A null `deleted_at`
// makes a live row and a 1 makes a tombstone: makeRow("gone", 0, true) is what recordsTable's
// isDelete picks out.
inline SqlRow makeRow(const std::string& id, std::int64_t value = 0, bool deleted = false) {
  static const auto columns = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"id", "value", "deleted_at", "pending_sync"});
  return SqlRow(
      columns,
      {id, value, deleted ? native::sql::SqlValue(std::int64_t{1}) : native::sql::SqlValue(),
       std::int64_t{1}});
}

inline ErrorObject errorWithCode(std::string code, std::string message = "rejected") {
  ErrorObject error;
  error.code = std::move(code);
  error.message = std::move(message);
  return error;
}

// Requests are recorded on entry, before the delay and the answer, so a refused or abandoned
// request still shows up in the lists.
class FakeBackend final : public SyncBackend {
 public:
  std::optional<std::string> user = "trainer-1";
  async::Milliseconds userDelay{0};
  async::Milliseconds upsertDelay{0};
  // Answers an upsert of these ids; no error by default.
  std::function<std::optional<ErrorObject>(const std::string& table,
                                           const std::vector<std::string>& ids)>
      onUpsert;
  std::function<std::optional<ErrorObject>(const std::string& table, const std::string& id)>
      onDelete;
  std::function<std::optional<ErrorObject>(const std::string& fn)> onRpc;
  std::function<std::optional<ErrorObject>(const std::string& table, const std::string& id)>
      onUpdate;

  int userChecks = 0;
  std::vector<std::vector<std::string>> upserts;
  std::vector<std::string> deletes;
  std::vector<std::pair<std::string, nlohmann::json>> updates;  // id, fields
  std::vector<std::string> rpcs;

  async::Task<std::optional<std::string>> currentUserId() override {
    ++userChecks;
    // A zero delay skips the sleep altogether, so the answer needs no clock step.
    if (userDelay.count() > 0)
      co_await async::sleep(userDelay);
    // Read after the sleep, so a user changed during the delay is the one returned.
    co_return user;
  }
  async::Task<std::optional<ErrorObject>> upsert(std::string table, nlohmann::json records,
                                                 std::string) override {
    std::vector<std::string> ids;
    for (const auto& record : records)
      ids.push_back(record.at("id").get<std::string>());
    upserts.push_back(ids);
    if (upsertDelay.count() > 0)
      co_await async::sleep(upsertDelay);
    // The callback is looked up after the delay: it runs in the order requests are answered, which
    // can differ from the order they were sent.
    co_return onUpsert ? onUpsert(table, ids) : std::nullopt;
  }
  async::Task<std::optional<ErrorObject>> deleteById(std::string table, std::string id) override {
    deletes.push_back(id);
    co_return onDelete ? onDelete(table, id) : std::nullopt;
  }
  async::Task<std::optional<ErrorObject>> updateById(std::string table, std::string id,
                                                     nlohmann::json fields) override {
    updates.push_back({id, fields});
    co_return onUpdate ? onUpdate(table, id) : std::nullopt;
  }
  async::Task<std::optional<ErrorObject>> rpc(std::string fn, nlohmann::json) override {
    rpcs.push_back(fn);
    co_return onRpc ? onRpc(fn) : std::nullopt;
  }
};

class FakeConnectivity final : public ConnectivityProvider {
 public:
  // Online by default, because unknown reachability counts as reachable.
  ConnectivityState state{true, std::nullopt};
  std::vector<Listener> listeners;

  async::Task<ConnectivityState> fetch() override { co_return state; }
  Unsubscribe subscribe(Listener listener) override {
    listeners.push_back(std::move(listener));
    const auto index = listeners.size() - 1;
    // Blanks the slot instead of erasing it, so the indexes held by other unsubscribers stay
    // right: ending 0 leaves listener 1 at index 1.
    return [this, index] { listeners[index] = nullptr; };
  }
  void report(ConnectivityState next) {
    // Stored before the listeners run, so a fetch made in response already sees the new state.
    state = next;
    for (const auto& listener : listeners) {
      if (listener)
        listener(next);
    }
  }
};

// Pending rows per table, with the dead-letter bookkeeping of the real store.
class FakeStore {
 public:
  std::map<std::string, std::vector<SqlRow>> pending;
  // Keyed by key(). Clearing an accepted row drops its count, so later refusals start again from
  // 1.
  std::map<std::string, std::int64_t> attempts;
  // Rows set aside stay in `pending` but are withheld from getPendingSync.
  std::set<std::string> dead;
  std::vector<std::string> cleared;
  std::vector<std::string> hardDeleted;

  // The functions capture this object's address, so assigning a new FakeStore to the same variable
  // resets what they see without breaking them. With `counting` false the two counting functions
  // stay empty, and handleRejection then reports refusals without counting them.
  LocalStore adapter(bool counting = true) {
    LocalStore store;
    store.getPendingSync = [this](std::string table) -> async::Task<SqlRows> {
      SqlRows rows;
      for (const auto& row : pending[table]) {
        if (!dead.contains(key(table, rowId(row))))
          rows.push_back(row);
      }
      co_return rows;
    };
    store.clearPendingSync = [this](std::string table, std::string id) -> async::Task<void> {
      // Matches by id whatever the values are; noticing an edit made in flight is left to the
      // engine.
      remove(table, id);
      attempts.erase(key(table, id));
      cleared.push_back(id);
      co_return;
    };
    store.hardDeleteRow = [this](std::string table, std::string id) -> async::Task<void> {
      remove(table, id);
      hardDeleted.push_back(id);
      co_return;
    };
    if (counting) {
      store.markRowAttempt = [this](std::string table,
                                    std::string id) -> async::Task<std::int64_t> {
        // A missing entry starts at 0, so the first refusal returns 1.
        co_return ++attempts[key(table, id)];
      };
      store.deadLetterRow = [this](std::string table, std::string id,
                                   ErrorObject) -> async::Task<void> {
        dead.insert(key(table, id));
        co_return;
      };
    }
    return store;
  }

  static std::string key(const std::string& table, const std::string& id) {
    return table + "/" + id;
  }
  static std::string rowId(const SqlRow& row) { return std::get<std::string>(*row.find("id")); }

 private:
  void remove(const std::string& table, const std::string& id) {
    std::erase_if(pending[table], [&](const SqlRow& row) { return rowId(row) == id; });
  }
};

// Sends just the id. A row's `value` stays local, where it serves to make an edited row differ
// from the pushed one.
inline PushTable recordsTable(const std::string& name) {
  PushTable table;
  table.tableName = name;
  table.mapRow = [](const SqlRow& row) -> std::optional<nlohmann::json> {
    return nlohmann::json{{"id", std::get<std::string>(*row.find("id"))}};
  };
  table.isDelete = [](const SqlRow& row) { return !native::sql::isNull(*row.find("deleted_at")); };
  return table;
}

}  // namespace kovra::sync::testing
