/*
 * Keeps one window's picture of syncing up to date and carries out the user's retry and discard
 * actions. Failure and engine notifications are copied into the state as they arrive, while
 * pending counts and dead-lettered rows are reread from the database. Retry and discard change the
 * database first, then reread it, then run a cycle. Coroutines that use the store after a wait
 * hold their own reference to alive_ and stop once the store is gone.
 */
#include "ui/sync_status/sync_store.h"

#include <utility>

#include "base/async/detached.h"
#include "src/lib/db/discard_pending_change.h"

namespace kovra::ui::sync_status {

syncStore::syncStore(SyncStoreServices services) : services_(std::move(services)) {
  // Picks up entries recorded before this store existed; the subscription covers later changes.
  state_.failures = services_.failures.getSyncFailures();
  failureSubscription_ = services_.failures.subscribeSyncFailures(
      [this](const std::vector<sync::SyncFailure>& failures) {
        state_.failures = failures;
        changed();
      });
  if (services_.followEngine) {
    engineSubscription_ = services_.followEngine([this](const sync::SyncState& engine) {
      state_.isRunning = engine.isRunning;
      state_.isSyncing = engine.isSyncing;
      state_.lastSyncAt = engine.lastSyncAt;
      state_.lastError = engine.lastError;
      // Listeners hear the engine's new state at once, without waiting for the database reread
      // below.
      changed();
      // Counts are fresh after every cycle.
      if (!engine.isSyncing)
        async::spawnDetached(refreshPending(), "[sync] refresh pending");
    });
  }
}

syncStore::~syncStore() {
  *alive_ = false;
}

events::Subscription syncStore::subscribe(std::function<void()> listener) {
  return listeners_.subscribe(std::move(listener));
}

void syncStore::changed() {
  listeners_.notify();
}

async::Task<void> syncStore::refreshPending() {
  // The copy lives in the coroutine's frame, so it can still be read after the store and its
  // alive_ member are destroyed.
  const std::shared_ptr<bool> alive = alive_;
  auto deadLettered = co_await db::getDeadLetteredRows(services_.database);
  if (!*alive)
    co_return;
  // The indicator rereads every few seconds; a reread that found nothing new
  // must not redraw the window.
  if (deadLettered != state_.deadLettered) {
    state_.deadLettered = std::move(deadLettered);
    changed();
  }
  auto counts = co_await db::countPendingSync(services_.database);
  if (!*alive)
    co_return;
  const bool unknown = !counts;
  // Unreadable counts are stored as an empty list; pendingUnknown is what tells them from nothing
  // pending.
  db::PendingCounts pendingCounts = counts ? std::move(*counts) : db::PendingCounts{};
  if (unknown != state_.pendingUnknown || pendingCounts != state_.pendingCounts) {
    state_.pendingCounts = std::move(pendingCounts);
    state_.pendingUnknown = unknown;
    changed();
  }
}

async::Task<void> syncStore::syncNow() {
  co_await services_.sync();
}

async::Task<void> syncStore::refreshAndSync() {
  const std::shared_ptr<bool> alive = alive_;
  co_await refreshPending();
  // refreshPending also returns normally when the store died during its wait, so its return proves
  // nothing.
  if (!*alive)
    co_return;
  co_await services_.sync();
}

async::Task<void> syncStore::retryRows(std::vector<db::SyncRowRef> rows) {
  const std::shared_ptr<bool> alive = alive_;
  co_await db::retryDeadLetteredRows(services_.database, std::move(rows));
  if (!*alive)
    co_return;
  co_await refreshAndSync();
}

async::Task<void> syncStore::retryFailure(std::string table, std::string rowId) {
  std::vector<db::SyncRowRef> rows{{std::move(table), std::move(rowId)}};
  co_await retryRows(std::move(rows));
}

async::Task<void> syncStore::retryFailures() {
  const std::shared_ptr<bool> alive = alive_;
  // Read from the database, because the copy in state_ may be older than the latest cycle.
  const auto deadLettered = co_await db::getDeadLetteredRows(services_.database);
  if (!*alive)
    co_return;
  if (deadLettered.empty()) {
    co_await services_.sync();
    co_return;
  }
  std::vector<db::SyncRowRef> rows;
  rows.reserve(deadLettered.size());
  for (const auto& row : deadLettered)
    rows.push_back({row.table, row.rowId});
  co_await retryRows(std::move(rows));
}

async::Task<void> syncStore::discardFailure(std::string table, std::string rowId) {
  const std::shared_ptr<bool> alive = alive_;
  // Throws before the failure entry is removed, so a failed discard leaves the entry listed. Both
  // arguments are needed again below and are therefore not moved.
  co_await db::discardPendingChange(services_.database, table, rowId);
  if (!*alive)
    co_return;
  services_.failures.removeSyncFailure(table, rowId);
  if (services_.reloadLists)
    co_await services_.reloadLists();
  if (!*alive)
    co_return;
  co_await refreshAndSync();
}

}  // namespace kovra::ui::sync_status
