/*
 * Builds one window's services from the bottom up and ends synchronisation first when the window
 * goes.
 */
#include "ui/app/window_services.h"

#include "backend/error_reporting/error_report_settings.h"
#include "i18n/catalogs.h"

namespace kovra::ui {

// The embedded catalogs load on the first call, and later calls hand out the same instance.
std::shared_ptr<const i18n::Catalogs> sharedCatalogs() {
  static const std::shared_ptr<const i18n::Catalogs> catalogs = i18n::loadEmbeddedCatalogs();
  return catalogs;
}

// Members initialise in the header's declaration order, so backend_ must stay declared before
// sync_, which dereferences it; a null client is not allowed.
WindowServices::WindowServices(native::sql::SqlApi& sql,
                               std::unique_ptr<backend::BackendClient> backend,
                               std::string language,
                               std::shared_ptr<backend::ErrorReportSender> reportSender)
    : database_(sql),
      bootstrap_(database_),
      backend_(std::move(backend)),
      sync_(std::make_unique<sync_service::SyncService>(database_, *backend_, connectivity_)),
      translator_(sharedCatalogs(), std::move(language)),
      errorReporter_(backend::errorReportAddress(), std::move(reportSender)) {}

WindowServices::~WindowServices() {
  // Timers and the connectivity subscription end before the mirror goes.
  sync_->stop();
  sync_.reset();
}

}  // namespace kovra::ui
