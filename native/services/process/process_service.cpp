/*
 * Ends or relaunches the application in two stages. restart checks that the program can be run,
 * sets a flag and quits the loop; restartProcess, a separate call, then replaces the process image
 * with execv. The program's path is read during static initialisation and used by both stages, so
 * the check and the launch agree on the file.
 */
#include "native/services/process/process_service.h"

#include <unistd.h>

#include <filesystem>

#include "native/bridge/bridge_error.h"
#include "native/command_line.h"

namespace kovra::native::services {

using bridge::CallContext;
using bridge::Json;

void ProcessService::exit(int status) {
  context().shell.quit(status);
}

namespace {

// Read before anything runs: once an update has swapped the installed build,
// /proc/self/exe names the old program, and the restart must start the new one.
const std::string kStartedFrom = [] {
  std::error_code error;
  // The error_code overload yields an empty path on failure; an exception here, during static
  // initialisation, would end the program.
  return std::filesystem::read_symlink("/proc/self/exe", error).string();
}();

std::string restartProgram() {
  return kStartedFrom.empty() ? "/proc/self/exe" : kStartedFrom;
}

}  // namespace

std::optional<std::string> restartProblem(const std::string& program,
                                          const std::vector<std::string>& arguments) {
  if (arguments.empty())
    return "the arguments of this start are unknown";
  std::error_code error;
  // access alone is not enough: a directory with its execute bit set passes X_OK.
  if (!std::filesystem::is_regular_file(program, error) || access(program.c_str(), X_OK) != 0)
    return "the program " + program + " cannot be run";
  return std::nullopt;
}

void ProcessService::restart() {
  if (const auto problem = restartProblem(restartProgram(), restartArguments(processArguments())))
    throw bridge::BridgeError("cannot restart: " + *problem);
  // Set after the check, so a refused restart leaves the flag as it was.
  restartRequested_ = true;
  exit(0);
}

void restartProcess() {
  std::vector<std::string> arguments = restartArguments(processArguments());
  if (arguments.empty())
    return;
  std::vector<char*> argv;
  // argv points into the strings of arguments, so that vector must stay unchanged until execv.
  for (auto& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  execv(restartProgram().c_str(), argv.data());
}

void ProcessService::registerCommands(bridge::CommandTable& commands) {
  commands.add(bridge::commandName("process", "exit"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 const Json code = args.value("code", Json(0));
                 // A code that is no integer, such as "3", counts as 0.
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
