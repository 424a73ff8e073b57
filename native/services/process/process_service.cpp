#include "native/services/process/process_service.h"

#include <unistd.h>

#include "native/bridge/bridge_error.h"
#include "native/command_line.h"

namespace kovra::native::services {

using bridge::CallContext;
using bridge::Json;

void ProcessService::exit(int status) {
  context().shell.quit(status);
}

void ProcessService::restart() {
  restartRequested_ = true;
  exit(0);
}

void restartProcess() {
  std::vector<std::string> arguments = restartArguments(processArguments());
  if (arguments.empty())
    return;
  std::vector<char*> argv;
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  execv("/proc/self/exe", argv.data());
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
