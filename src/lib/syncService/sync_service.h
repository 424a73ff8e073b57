#pragma once

// The one entry point to synchronisation of a window's interface: the engine
// configured for this application's tables and pull, its failure list, and
// the operations the rest of the interface calls. Loop thread only.

#include <memory>
#include <string>

#include "backend/backend_client.h"
#include "backend/connectivity/connectivity_source.h"
#include "src/lib/db/database.h"
#include "sync-engine/sync_engine.h"
#include "sync-engine/sync_failures.h"

namespace kovra::sync_service {

class MirrorPull;
class BackendSyncAdapter;
class WindowConnectivity;

// The engine's timings; the defaults are the application's.
struct SyncTimings {
  double intervalMs = 300000;
  double userFetchTimeoutMs = 5000;
  double connectivityDebounceMs = 1000;
  double cycleTimeoutMs = 120000;
};

class SyncService {
 public:
  SyncService(db::Database& database, backend::BackendClient& client,
              backend::ConnectivitySource& connectivity, SyncTimings timings = {});
  ~SyncService();
  SyncService(const SyncService&) = delete;
  SyncService& operator=(const SyncService&) = delete;

  // Starts the engine (again after a stop; nothing when running).
  void initialize();
  void stop();
  // One cycle, or the shared follow-up of the cycle in progress. Never fails.
  async::Promise<void> sync();
  // After a local write: a cycle when online, waited for; nothing offline.
  async::Task<void> syncAfterWrite();

  sync::SyncEngine& engine() { return *engine_; }
  sync::SyncFailureList& failures() { return failures_; }
  MirrorPull& pull() { return *pull_; }

 private:
  db::Database& database_;
  sync::SyncFailureList failures_;
  std::unique_ptr<BackendSyncAdapter> backend_;
  std::unique_ptr<WindowConnectivity> connectivity_;
  std::unique_ptr<MirrorPull> pull_;
  std::unique_ptr<sync::SyncEngine> engine_;
};

}  // namespace kovra::sync_service
