#pragma once

// The one entry point to synchronisation of a window's interface: the engine
// configured for this application's tables and pull, its failure list, and
// the operations the rest of the interface calls. Loop thread only.

#include <memory>
#include <string>

#include "backend/backend_client.h"
#include "backend/connectivity/connectivity_source.h"
#include "src/lib/db/database.h"
#include "src/lib/syncService/mirror_merges.h"
#include "sync-engine/sync_engine.h"
#include "sync-engine/sync_failures.h"

namespace kovra::sync_service {

class MirrorPull;
class WindowLink;

// The engine's timings; the defaults are the application's.
struct SyncTimings {
  double intervalMs = 300000;
  double userFetchTimeoutMs = 5000;
  double connectivityDebounceMs = 1000;
  double cycleTimeoutMs = 120000;
};

class SyncService {
 public:
  // The three belong to the window and must outlive this service; a cycle
  // still running when it goes no longer touches them.
  SyncService(db::Database& database, backend::BackendClient& client,
              backend::ConnectivitySource& connectivity, SyncTimings timings = {});
  ~SyncService();
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // Starts the engine (again after a stop; nothing when running).
  void initialize();
  void stop();
  // Stops the engine and settles once a cycle still running has ended, so
  // that nothing it fetched is written after.
  async::Task<void> stopAndSettle();
  // One cycle, or the shared follow-up of the cycle in progress. Never fails.
  async::Promise<void> sync();
  // After a local write: a cycle when online, waited for; nothing offline.
  async::Task<void> syncAfterWrite();

  sync::SyncEngine& engine() { return *engine_; }
  sync::SyncFailureList& failures() { return *failures_; }
  MirrorPull& pull() { return *pull_; }

 private:
  // Shared with the cycles, which may outlive this service.
  std::shared_ptr<WindowLink> window_;
  std::shared_ptr<sync::SyncFailureList> failures_;
  std::shared_ptr<sync::ConnectivityProvider> connectivity_;
  // Rows whose push the current cycle saw refused, for its pull.
  std::shared_ptr<RefusedPushes> refused_;
  std::shared_ptr<MirrorPull> pull_;
  std::unique_ptr<sync::SyncEngine> engine_;
};

}  // namespace kovra::sync_service
