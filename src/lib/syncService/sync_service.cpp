#include "src/lib/syncService/sync_service.h"

#include <set>

#include "src/lib/async/detached.h"
#include "src/lib/db/sync_bookkeeping.h"
#include "src/lib/log/log.h"
#include "src/lib/syncService/mirror_pull.h"
#include "src/lib/syncService/push_tables.h"
#include "src/lib/syncService/sync_adapters.h"
#include "src/lib/syncService/window_connectivity.h"

namespace kovra::sync_service {
namespace {

async::Task<void> retractFailures(db::Database& database, sync::SyncFailureList& failures,
                                  std::string table) {
  std::exception_ptr failure;
  try {
    const auto rows = co_await db::getPendingSync(database, table);
    std::set<std::string> stillPending;
    for (const auto& row : rows) {
      const auto* id = row.find("id");
      if (id && std::holds_alternative<std::string>(*id)) {
        stillPending.insert(std::get<std::string>(*id));
      }
    }
    failures.retractSyncFailures(table, stillPending);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    log::error("[sync] could not retract failures for " + table + ":", failure);
}

}  // namespace

SyncService::SyncService(db::Database& database, backend::BackendClient& client,
                         backend::ConnectivitySource& connectivity, SyncTimings timings)
    : database_(database),
      backend_(std::make_unique<BackendSyncAdapter>(client)),
      connectivity_(std::make_unique<WindowConnectivity>(connectivity)),
      pull_(std::make_unique<MirrorPull>(database, client)) {
  sync::SyncEngineConfig config;
  config.supabase = backend_.get();
  config.connectivity = connectivity_.get();
  config.localStore = localStoreFor(database);
  config.pushTables = pushTables();
  MirrorPull* pull = pull_.get();
  config.pull = [pull](std::string userId) { return pull->run(std::move(userId)); };
  config.label = "vantelo-desktop-sync";
  config.intervalMs = timings.intervalMs;
  config.userFetchTimeoutMs = timings.userFetchTimeoutMs;
  config.connectivityDebounceMs = timings.connectivityDebounceMs;
  config.cycleTimeoutMs = timings.cycleTimeoutMs;
  config.logger.log = [](const std::string& line) { log::info(line); };
  config.logger.warn = [](const std::string& line) { log::warn(line); };
  config.logger.error = [](const std::string& line) { log::error(line); };

  sync::SyncFailureList* failures = &failures_;
  db::Database* db = &database_;
  config.hooks.onPushError = [failures](const std::string& table, const sync::SqlRow& row,
                                        const sync::ErrorObject& error) {
    log::error("[sync] push rejected on " + table + ": " + error.message.value_or(""));
    failures->recordSyncFailure(table, row, error);
  };
  config.hooks.onPushed = [failures, db](const std::string& table, std::int64_t) {
    async::spawnDetached(retractFailures(*db, *failures, table), "[sync] retract failures");
  };
  config.hooks.onRowDeadLetter = [failures](const std::string& table, const sync::SqlRow& row,
                                            const sync::ErrorObject& error) {
    log::error("[sync] gave up on " + table + ": " + error.message.value_or(""));
    const auto* id = row.find("id");
    if (id && std::holds_alternative<std::string>(*id)) {
      failures->removeSyncFailure(table, std::get<std::string>(*id));
    }
  };
  engine_ = sync::createSyncEngine(std::move(config));
}

SyncService::~SyncService() = default;

void SyncService::initialize() {
  engine_->start();
}

void SyncService::stop() {
  engine_->stop();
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
