#include "src/lib/syncService/sync_service.h"

#include <set>

#include "base/async/detached.h"
#include "base/log/log.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "src/lib/syncService/mirror_pull.h"
#include "src/lib/syncService/push_tables.h"
#include "src/lib/syncService/sync_adapters.h"
#include "src/lib/syncService/window_connectivity.h"
#include "src/lib/syncService/window_link.h"

namespace kovra::sync_service {
namespace {

async::Task<void> retractFailures(std::shared_ptr<WindowLink> window,
                                  std::shared_ptr<sync::SyncFailureList> failures,
                                  std::string table) {
  std::exception_ptr failure;
  try {
    const auto rows = co_await db::getPendingSync(window->database(), table);
    std::set<std::string> stillPending;
    for (const auto& row : rows) {
      const auto* id = row.find("id");
      if (id && std::holds_alternative<std::string>(*id)) {
        stillPending.insert(std::get<std::string>(*id));
      }
    }
    failures->retractSyncFailures(table, stillPending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    log::error("[sync] could not retract failures for " + table + ":", failure);
}

// A pull abandoned by its cycle's time limit runs on after the service may
// have gone; it keeps its own pull alive until it ends.
async::Task<void> runPull(std::shared_ptr<MirrorPull> pull, std::string userId) {
  co_await pull->run(std::move(userId));
}

bool refusedByTheServer(const sync::ErrorObject& error) {
  if (!error.status)
    return false;
  const int status = *error.status;
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

}  // namespace

SyncService::SyncService(db::Database& database, backend::BackendClient& client,
                         backend::ConnectivitySource& connectivity, SyncTimings timings)
    : window_(std::make_shared<WindowLink>(database, client, connectivity)),
      failures_(std::make_shared<sync::SyncFailureList>()),
      connectivity_(std::make_shared<WindowConnectivity>(window_)),
      refused_(std::make_shared<RefusedPushes>()),
      pull_(std::make_shared<MirrorPull>(window_, refused_)) {
  sync::SyncEngineConfig config;
  config.supabase = std::make_shared<BackendSyncAdapter>(window_);
  config.connectivity = connectivity_;
  config.localStore = localStoreFor(window_);
  config.pushTables = pushTables();
  config.pull = [pull = pull_](std::string userId) { return runPull(pull, std::move(userId)); };
  config.label = "vantelo-desktop-sync";
  config.intervalMs = timings.intervalMs;
  config.userFetchTimeoutMs = timings.userFetchTimeoutMs;
  config.connectivityDebounceMs = timings.connectivityDebounceMs;
  config.cycleTimeoutMs = timings.cycleTimeoutMs;
  config.logger.log = [](const std::string& line) { log::info(line); };
  config.logger.warn = [](const std::string& line) { log::warn(line); };
  config.logger.error = [](const std::string& line) { log::error(line); };

  std::shared_ptr<sync::SyncFailureList> failures = failures_;
  std::shared_ptr<WindowLink> window = window_;
  std::shared_ptr<RefusedPushes> refused = refused_;
  const auto noteRefused = [refused](const std::string& table, const sync::SqlRow& row) {
    const auto* id = row.find("id");
    if (id && std::holds_alternative<std::string>(*id))
      (*refused)[table].push_back(std::get<std::string>(*id));
  };
  config.hooks.onSyncStart = [refused] { refused->clear(); };
  config.hooks.onPushError = [failures, noteRefused](const std::string& table,
                                                     const sync::SqlRow& row,
                                                     const sync::ErrorObject& error) {
    log::error("[sync] push rejected on " + table + ": " + error.message.value_or(""));
    // A relationship the server refused takes the server's id in this
    // cycle's pull; every other row keeps what the trainer typed.
    if (refusedByTheServer(error))
      noteRefused(table, row);
    failures->recordSyncFailure(table, row, error);
  };
  config.hooks.onPushed = [failures, window](const std::string& table, std::int64_t) {
    async::spawnDetached(retractFailures(window, failures, table), "[sync] retract failures");
  };
  config.hooks.onRowDeadLetter = [failures](const std::string& table, const sync::SqlRow& row,
                                            const sync::ErrorObject& error) {
    // No longer sent on its own, but kept as typed and listed until the
    // trainer retries or discards it.
    log::error("[sync] gave up on " + table + ": " + error.message.value_or(""));
    failures->recordSyncFailure(table, row, error);
  };
  engine_ = sync::createSyncEngine(std::move(config));
}

SyncService::~SyncService() {
  // Timers and the connectivity subscription end first; a cycle still running
  // keeps what it owns and finds the window's parts gone.
  engine_.reset();
  window_->cut();
}

void SyncService::initialize() {
  engine_->start();
}

void SyncService::stop() {
  engine_->stop();
}

async::Task<void> SyncService::stopAndSettle() {
  engine_->stop();
  co_await engine_->untilIdle();
}

async::Promise<void> SyncService::sync() {
  return engine_->syncOnce();
}

async::Task<void> SyncService::syncAfterWrite() {
  const auto state = co_await connectivity_->fetch();
  if (!state.online())
    co_return;
  const async::Promise<void> cycle = engine_->syncOnce();
  co_await cycle;
}

}  // namespace kovra::sync_service
