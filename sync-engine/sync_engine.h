#pragma once

// The generic sync engine: cycles that check the user, push every pending
// local row table by table, pull, and record the outcome. Started by a timer,
// by connectivity returning and on request; at most one cycle runs at a time
// and at most one follow-up is queued. Nothing it runs ever throws out of a
// trigger or out of syncOnce: failures land in the state's lastError.
// Loop thread only; timers run on the current scheduler.

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/promise.h"
#include "base/async/scheduler.h"
#include "base/async/task.h"
#include "base/events/subscription.h"
#include "sync-engine/sync_engine_config.h"

namespace kovra::sync {

struct SyncState {
  bool isRunning = false;
  bool isSyncing = false;
  std::optional<async::TimeMs> lastSyncAt;
  std::exception_ptr lastError;
};

class SyncEngine {
 public:
  using Listener = std::function<void(const SyncState&)>;

  // Throws std::invalid_argument naming the first invalid setting.
  explicit SyncEngine(SyncEngineConfig config);
  // Stops timers and the connectivity subscription. A cycle still running
  // finishes on its own.
  ~SyncEngine();
  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;

  void start();
  void stop();
  // Runs a cycle now, or queues the one shared follow-up when a cycle is in
  // progress. Settles when the cycle it refers to has finished; never fails.
  async::Promise<void> syncOnce();
  // Joins or starts a cycle when online, and waits for it.
  async::Task<void> syncIfConnected();
  // Settles once no cycle runs; after stop(), once the running one has ended.
  async::Task<void> untilIdle();
  SyncState getState() const;
  // `listener` hears every state change while the subscription lives.
  [[nodiscard]] events::Subscription subscribe(Listener listener);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

std::unique_ptr<SyncEngine> createSyncEngine(SyncEngineConfig config);

}  // namespace kovra::sync
