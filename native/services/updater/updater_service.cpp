#include "native/services/updater/updater_service.h"

#include "native/bridge/bridge_error.h"

namespace kovra::native::services {

void UpdaterService::initialize(ServiceContext& context) {
  Service::initialize(context);
  settings_ = context.configuration.updater;
}

void UpdaterService::registerCommands(bridge::CommandTable& commands) {
  for (const char* command : {"check", "download", "download_and_install", "install"}) {
    commands.add(bridge::commandName("updater", command),
                 [](bridge::CallContext, bridge::Json) -> async::Task<bridge::Json> {
                   throw bridge::BridgeError(std::string(kUpdaterUnavailable));
                   co_return bridge::Json(nullptr);
                 });
  }
}

}  // namespace kovra::native::services
