/*
 * Decides by exact name: a listed command passes whatever its arguments are, listening passes
 * unless it asks for the deep-link event, and the rest is refused.
 */
#include "native/bridge/page_reach.h"

#include <algorithm>
#include <array>

#include "native/services/event/event_hub.h"

namespace kovra::native::bridge {
namespace {

constexpr std::array<std::string_view, 6> kPageCommands = {
    "plugin:notification|is_permission_granted",
    "plugin:notification|request_permission",
    "plugin:notification|notify",
    "plugin:opener|open_url",
    "plugin:shell|open",
    "plugin:event|unlisten",
};
constexpr std::string_view kListen = "plugin:event|listen";

// A missing or non-string event name counts as not reserved, so only the exact deep-link name is
// held back.
bool reservedForTheCore(const Json& args) {
  const auto event = args.find("event");
  return event != args.end() && event->is_string() &&
         event->get<std::string>() == services::kDeepLinkEvent;
}

}  // namespace

bool pageMayCall(std::string_view command, const Json& args) {
  if (command == kListen)
    return !reservedForTheCore(args);
  return std::find(kPageCommands.begin(), kPageCommands.end(), command) != kPageCommands.end();
}

}  // namespace kovra::native::bridge
