/*
 * Registers three commands that differ only in the configuration field they return, each built by
 * one shared helper.
 */
#include "native/services/app/app_service.h"

namespace kovra::native::services {

using bridge::CallContext;
using bridge::Json;

void AppService::registerCommands(bridge::CommandTable& commands) {
  // The parameter is a plain function pointer, so the readers below cannot capture anything. The
  // configuration is read at each call, not at registration.
  auto answer = [this](std::string (*read)(const config::Configuration&)) {
    return [this, read](CallContext, Json) -> async::Task<Json> {
      co_return Json(read(context().configuration));
    };
  };
  commands.add(bridge::commandName("app", "identifier"),
               answer([](const config::Configuration& c) { return c.identifier; }));
  commands.add(bridge::commandName("app", "name"),
               answer([](const config::Configuration& c) { return c.productName; }));
  commands.add(bridge::commandName("app", "version"),
               answer([](const config::Configuration& c) { return c.version; }));
}

}  // namespace kovra::native::services
