/*
 * Opens an address for a page once the calling window's capability allows it. openUrl checks the
 * scope first, then hands the address to the shell and rethrows a platform failure as BridgeError.
 */
#include "native/services/opener/opener_service.h"

#include "native/assets/injected_scripts.h"
#include "native/bridge/bridge_error.h"

namespace kovra::native::services {

using bridge::CallContext;
using bridge::Json;

std::vector<std::string> OpenerService::injectedScripts() const {
  if (!linkClickScript_)
    return {};
  return {std::string(assets::injectedScript(assets::InjectedScript::OpenerLinkClick))};
}

void OpenerService::openUrl(const std::string& label, const std::string& url) {
  if (!context().capabilities.openerAllows(label, "open_url", url))
    throw bridge::BridgeError("not allowed to open " + url);
  try {
    context().shell.openUri(url);
  } catch (const platform::PlatformError& failure) {
    throw bridge::BridgeError(failure.what());
  }
}

void OpenerService::registerCommands(bridge::CommandTable& commands) {
  commands.add(bridge::commandName("opener", "open_url"),
               [this](CallContext call, Json args) -> async::Task<Json> {
                 // The label is the calling window's, taken from the call context and not from the
                 // arguments, so the scope applied is that window's own.
                 openUrl(call.windowLabel, bridge::requireString(args, "url"));
                 co_return Json(nullptr);
               });
}

}  // namespace kovra::native::services
