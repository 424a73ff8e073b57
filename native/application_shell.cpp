/*
 * Assembles the application's ShellBuilder from a set of paths and an optional start address. The
 * configuration folder is prepared first, because the SQL plugin and local storage are both given
 * paths in it. Services, storage and the tray hook are then added to one builder, which is
 * returned to the caller.
 */
#include "native/application_shell.h"

#include "base/files/private_files.h"
#include "base/log/log.h"
#include "native/app_directories.h"
#include "native/identity.h"
#include "native/migration_list.h"
#include "native/services/deep_link/deep_link_service.h"
#include "native/services/dialog/dialog_service.h"
#include "native/services/notification/notification_service.h"
#include "native/services/opener/opener_service.h"
#include "native/services/process/process_service.h"
#include "native/services/shell_open/shell_open_service.h"
#include "native/services/sql/sql_plugin.h"
#include "native/services/updater/updater_service.h"
#include "native/tray.h"

namespace kovra::native {

ApplicationPaths userApplicationPaths() {
  return ApplicationPaths{
      .configDirectory = applicationConfigDirectory(),
      .deepLinkSocket = services::DeepLinkService::defaultSocketPath(),
  };
}

ShellBuilder applicationShell(const ApplicationPaths& paths,
                              std::optional<std::string> deepLinkAddress) {
  // Everything under it is one trainer's: the owner's alone.
  try {
    files::createPrivateDirectory(paths.configDirectory);
  } catch (const std::filesystem::filesystem_error& e) {
    // Failure to create the folder is logged and assembly goes on. Only filesystem errors are
    // handled this way; any other exception leaves the function.
    log::warn("[app] cannot create the configuration folder: " + std::string(e.what()));
  }
  auto migrations = migrationList();

  ShellBuilder builder = ShellBuilder::withDefaults();
  builder.plugin(std::make_unique<services::DeepLinkService>(paths.deepLinkSocket,
                                                             std::move(deepLinkAddress)));
  builder.plugin(std::make_unique<services::OpenerService>(/*linkClickScript=*/true));
  builder.plugin(std::make_unique<services::NotificationService>());
  builder.plugin(std::make_unique<services::ShellOpenService>());
  builder.plugin(std::make_unique<services::DialogService>());
  builder.plugin(std::make_unique<services::UpdaterService>());
  builder.plugin(std::make_unique<services::ProcessService>());
  auto sql = std::make_unique<services::SqlPlugin>(paths.configDirectory);
  // The migrations must be added while `sql` still owns the plugin: the move on the next line
  // leaves the pointer null.
  sql->addMigrations(std::string(kDatabaseAddress), std::move(migrations));
  builder.plugin(std::move(sql));

  builder.localStorage(std::make_unique<LocalStorage>(
      LocalStorage::fileFor(paths.configDirectory / "local-storage", platform::kAppOrigin)));
  // The tray needs an App, and none exists while the builder is being filled, so its creation is
  // left to this hook.
  builder.setup([](App& app) { create_tray(app); });
  return builder;
}

}  // namespace kovra::native
