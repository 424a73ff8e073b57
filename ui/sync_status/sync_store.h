#pragma once

// The sync status model behind the sidebar's pill and the settings section:
// the engine's state, what is still pending in the mirror, the failure list
// and the rows given up on, with the actions that recover refused changes.
// One per window, living as long as the frame. Loop thread only.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async/task.h"
#include "base/events/listeners.h"
#include "src/lib/db/database.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "sync-engine/sync_engine.h"
#include "sync-engine/sync_failures.h"

namespace kovra::ui::sync_status {

struct SyncStoreState {
  bool isRunning = false;
  bool isSyncing = false;
  std::optional<async::TimeMs> lastSyncAt;
  std::exception_ptr lastError;
  db::PendingCounts pendingCounts;
  bool pendingUnknown = false;
  std::vector<sync::SyncFailure> failures;
  std::vector<db::DeadLetteredRow> deadLettered;
};

struct SyncStoreServices {
  db::Database& database;
  sync::SyncFailureList& failures;
  // Follows the engine's state notifications.
  std::function<events::Subscription(sync::SyncEngine::Listener)> followEngine;
  // One cycle, waited for.
  std::function<async::Task<void>()> sync;
  // Reloads the loaded trainer's routine and client lists (both, waited
  // for); nothing when no trainer profile is loaded.
  std::function<async::Task<void>()> reloadLists;
};

class syncStore {
 public:
  explicit syncStore(SyncStoreServices services);
  ~syncStore();
  syncStore(const syncStore&) = delete;
  syncStore& operator=(const syncStore&) = delete;

  const SyncStoreState& state() const { return state_; }
  // `listener` hears every change of the state.
  [[nodiscard]] events::Subscription subscribe(std::function<void()> listener);

  // Rereads the dead-lettered rows and the pending counts; the last run to
  // finish wins.
  async::Task<void> refreshPending();
  async::Task<void> syncNow();
  async::Task<void> retryFailure(std::string table, std::string rowId);
  async::Task<void> retryFailures();
  // Abandons the row's local change. A failure of any step reaches the caller.
  async::Task<void> discardFailure(std::string table, std::string rowId);

 private:
  void changed();
  // The pending counts anew, then a sync.
  async::Task<void> refreshAndSync();
  // Puts dead-lettered rows back in the queue, then refreshes and syncs.
  async::Task<void> retryRows(std::vector<db::SyncRowRef> rows);

  SyncStoreServices services_;
  SyncStoreState state_;
  events::Listeners<> listeners_;
  events::Subscription failureSubscription_;
  events::Subscription engineSubscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kovra::ui::sync_status
