#pragma once

// Everything one window's interface owns below its screens: the local mirror,
// the main backend client, synchronisation, the window's online state, its
// texts and its error reporter. Windows share only the native services, the
// database file and local storage. Loop thread only.

#include <memory>
#include <string>

#include "backend/backend_client.h"
#include "backend/connectivity/connectivity_source.h"
#include "backend/error_reporting/error_reporter.h"
#include "i18n/translator.h"
#include "native/services/sql/sql_api.h"
#include "src/lib/db/database.h"
#include "src/lib/db/database_bootstrap.h"
#include "src/lib/syncService/sync_service.h"

namespace kovra::ui {

class WindowServices {
 public:
  // `sql` is the window's capability-checked SQL facade; `language` the
  // language the window starts in.
  WindowServices(native::sql::SqlApi& sql, std::unique_ptr<backend::BackendClient> backend,
                 std::string language, std::shared_ptr<backend::ErrorReportSender> reportSender);
  ~WindowServices();
  WindowServices(const WindowServices&) = delete;
  WindowServices& operator=(const WindowServices&) = delete;

  backend::ConnectivitySource& connectivity() { return connectivity_; }
  db::Database& database() { return database_; }
  db::DatabaseBootstrap& bootstrap() { return bootstrap_; }
  backend::BackendClient& backend() { return *backend_; }
  sync_service::SyncService& sync() { return *sync_; }
  i18n::Translator& translator() { return translator_; }
  backend::ErrorReporter& errorReporter() { return errorReporter_; }

 private:
  backend::ConnectivitySource connectivity_;
  db::Database database_;
  db::DatabaseBootstrap bootstrap_;
  std::unique_ptr<backend::BackendClient> backend_;
  std::unique_ptr<sync_service::SyncService> sync_;
  i18n::Translator translator_;
  backend::ErrorReporter errorReporter_;
};

// The catalogs every window shares.
std::shared_ptr<const i18n::Catalogs> sharedCatalogs();

}  // namespace kovra::ui
