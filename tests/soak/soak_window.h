#pragma once

// One application window's worth of sync over a mirror directory: the mirror,
// the backend client, the sync service and the routine store that edits
// routines as the application does. Destroying it without waiting for its
// cycle is how the soak ends the application mid-cycle.

#include <filesystem>
#include <memory>

#include "backend/backend_client.h"
#include "backend/connectivity/connectivity_source.h"
#include "i18n/translator.h"
#include "native/migration_list.h"
#include "native/services/sql/sql_service.h"
#include "src/lib/db/database_bootstrap.h"
#include "src/lib/syncService/sync_service.h"
#include "ui/stores/use_routine_store.h"

namespace kovra::soak {

inline constexpr const char* kMirror = "sqlite:vantelo.db";

struct SoakWindow {
  SoakWindow(const std::filesystem::path& directory, backend::HttpTransport& transport,
             const backend::BackendSettings& settings, sync_service::SyncTimings timings,
             const i18n::Translator& translator)
      : sql(directory),
        database(sql),
        bootstrap(database),
        client(settings, std::make_unique<Forward>(transport), nullptr,
               std::make_unique<backend::MemorySessionStorage>(),
               backend::AuthOptions{true, false}),
        service(database, client, connectivity, timings),
        routines(ui::stores::RoutineStoreServices{database, [] { return nothingToSync(); }, client,
                                                  connectivity, translator}) {
    sql.addMigrations(kMirror, native::migrationList());
  }
  ~SoakWindow() { service.stop(); }
  SoakWindow(const SoakWindow&) = delete;
  SoakWindow& operator=(const SoakWindow&) = delete;

  // The soak starts every cycle itself, so that its faults meet a known cycle.
  static async::Task<void> nothingToSync() { co_return; }

  // The client owns its transport; the soak keeps the faulty one across windows.
  struct Forward final : backend::HttpTransport {
    explicit Forward(backend::HttpTransport& inner) : inner(inner) {}
    async::Task<backend::HttpResponse> send(backend::HttpRequest request) override {
      return inner.send(std::move(request));
    }
    backend::HttpTransport& inner;
  };

  native::sql::SqlService sql;
  db::Database database;
  db::DatabaseBootstrap bootstrap;
  backend::ConnectivitySource connectivity;
  backend::BackendClient client;
  sync_service::SyncService service;
  ui::stores::useRoutineStore routines;
};

}  // namespace kovra::soak
