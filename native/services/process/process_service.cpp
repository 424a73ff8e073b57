#include "native/services/process/process_service.h"

#include <glib.h>

#include "native/bridge/bridge_error.h"
#include "native/command_line.h"
#include "src/lib/glib/glib_ptr.h"

namespace kovra::native::services {

using bridge::CallContext;
using bridge::Json;

void ProcessService::exit(int status) {
  context().shell.quit(status);
}

void ProcessService::restart() {
  std::vector<std::string> arguments = processArguments();
  if (arguments.empty())
    throw bridge::BridgeError("cannot tell how this program was started");
  arguments.front() = "/proc/self/exe";
  std::vector<char*> argv;
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  glib::ErrorOut error;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     error.out())) {
    throw bridge::BridgeError("cannot restart: " + error.message());
  }
  exit(0);
}

void ProcessService::registerCommands(bridge::CommandTable& commands) {
  commands.add(bridge::commandName("process", "exit"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 const Json code = args.value("code", Json(0));
                 exit(code.is_number_integer() ? code.get<int>() : 0);
                 co_return Json(nullptr);
               });
  commands.add(bridge::commandName("process", "restart"),
               [this](CallContext, Json) -> async::Task<Json> {
                 restart();
                 co_return Json(nullptr);
               });
}

}  // namespace kovra::native::services
