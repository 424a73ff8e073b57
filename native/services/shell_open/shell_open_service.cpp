/*
 * Opens addresses that a page passes to the shell's open command, with a pattern as the gate. open
 * tests the address first, then hands it to the window shell and rethrows a platform failure as
 * BridgeError.
 */
#include "native/services/shell_open/shell_open_service.h"

#include <regex>

#include "native/assets/injected_scripts.h"
#include "native/bridge/bridge_error.h"

namespace kovra::native::services {

using bridge::CallContext;
using bridge::Json;

namespace {

bool openableAddress(const std::string& address) {
  // regex_match needs the whole string to fit, and the closing .+ wants one character beyond \w+:
  // "tel:1" is refused, "tel:12" passes.
  static const std::regex allowed(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_match(address, allowed);
}

}  // namespace

std::vector<std::string> ShellOpenService::injectedScripts() const {
  return {std::string(assets::injectedScript(assets::InjectedScript::ShellLinkClick))};
}

void ShellOpenService::open(const std::string& address) {
  if (!openableAddress(address))
    throw bridge::BridgeError("not allowed to open " + address);
  try {
    context().shell.openUri(address);
  } catch (const platform::PlatformError& failure) {
    throw bridge::BridgeError(failure.what());
  }
}

void ShellOpenService::registerCommands(bridge::CommandTable& commands) {
  commands.add(bridge::commandName("shell", "open"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 open(bridge::requireString(args, "path"));
                 co_return Json(nullptr);
               });
}

}  // namespace kovra::native::services
