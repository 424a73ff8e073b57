/*
 * Lets pages ask about permission and show desktop notifications. The two showing commands meet in
 * notify, which passes title and body to the shell and rethrows a platform failure as BridgeError.
 * The permission commands answer from fixed values in the class without asking the shell.
 */
#include "native/services/notification/notification_service.h"

#include "native/assets/injected_scripts.h"
#include "native/bridge/bridge_error.h"

namespace kovra::native::services {

using bridge::CallContext;
using bridge::Json;

std::vector<std::string> NotificationService::injectedScripts() const {
  return {std::string(assets::injectedScript(assets::InjectedScript::NotificationConstructor))};
}

void NotificationService::notify(const std::string& title, const std::string& body) {
  try {
    context().shell.showNotification(title, body);
  } catch (const platform::PlatformError& failure) {
    throw bridge::BridgeError(failure.what());
  }
}

void NotificationService::registerCommands(bridge::CommandTable& commands) {
  commands.add(bridge::commandName("notification", "is_permission_granted"),
               [this](CallContext, Json) -> async::Task<Json> {
                 const auto granted = isPermissionGranted();
                 // An empty optional would reach the page as null, a third state beside true and
                 // false.
                 co_return granted ? Json(*granted) : Json(nullptr);
               });
  commands.add(
      bridge::commandName("notification", "request_permission"),
      [this](CallContext, Json) -> async::Task<Json> { co_return Json(requestPermission()); });
  auto show = [this](CallContext, Json args) -> async::Task<Json> {
    // The page's constructor sends {title, body}; other callers nest them in "options".
    const Json& options = args.contains("options") ? args["options"] : args;
    // options refers into args, which lives in the coroutine's frame. A missing body becomes an
    // empty string.
    notify(bridge::requireString(options, "title"),
           bridge::optionalString(options, "body").value_or(""));
    co_return Json(nullptr);
  };
  // Two names for one handler, so a change to show affects both commands.
  commands.add(bridge::commandName("notification", "notify"), show);
  commands.add(bridge::commandName("notification", "show"), show);
}

}  // namespace kovra::native::services
