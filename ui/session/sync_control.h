#pragma once

// What the session needs of synchronisation: start and stop the engine, run
// one cycle, and forget the failures shown to the trainer.

#include "base/async/task.h"
#include "src/lib/syncService/sync_service.h"

namespace kovra::ui::session {

class SyncControl {
 public:
  virtual ~SyncControl() = default;
  // Starts the engine (again after a stop; nothing while it runs).
  virtual void initialize() = 0;
  virtual void stop() = 0;
  // Stops, then settles once a cycle still running has ended. Never fails.
  virtual async::Task<void> stopAndSettle() = 0;
  // One cycle. Never fails.
  virtual async::Task<void> sync() = 0;
  virtual void clearSyncFailures() = 0;
};

// The window's sync service.
class SyncServiceControl final : public SyncControl {
 public:
  explicit SyncServiceControl(sync_service::SyncService& service) : service_(service) {}

  void initialize() override { service_.initialize(); }
  void stop() override { service_.stop(); }
  async::Task<void> stopAndSettle() override { co_await service_.stopAndSettle(); }
  async::Task<void> sync() override {
    const async::Promise<void> cycle = service_.sync();
    co_await cycle;
  }
  void clearSyncFailures() override { service_.failures().clearSyncFailures(); }

 private:
  sync_service::SyncService& service_;
};

}  // namespace kovra::ui::session
