/*
 * Takes a page message through a series of checks, each of which rejects and returns on failure,
 * then answers it on one of two paths. Interface messages are answered synchronously by the
 * interface host. Other commands pass the capability and page checks, are looked up in the command
 * table and run as a detached task that owns the reply. The shell, capability set and command
 * table are held by reference and must outlive the Bridge.
 */
#include "native/bridge/bridge.h"

#include <memory>

#include "base/async/detached.h"
#include "base/log/log.h"
#include "native/bridge/bridge_error.h"
#include "native/bridge/page_reach.h"

namespace kovra::native::bridge {
namespace {

// Takes its parameters by value because the coroutine can outlive handle(), whose locals are gone
// when a suspended handler resumes.
async::Task<void> runCommand(CommandHandler handler, CallContext context, Json args,
                             platform::BridgeReply reply) {
  try {
    Json result = co_await handler(std::move(context), std::move(args));
    reply.resolve(result.dump());
  } catch (...) {
    reply.reject(log::describe(std::current_exception()));
  }
}

}  // namespace

Bridge::Bridge(platform::WindowShell& shell, const config::CapabilitySet& capabilities,
               const CommandTable& commands)
    : shell_(shell), capabilities_(capabilities), commands_(commands) {}

void Bridge::handle(platform::BridgeMessage message, platform::BridgeReply reply) {
  if (!message.fromAppOrigin) {
    reply.reject("no native bridge for this page");
    return;
  }
  const std::string& label = message.windowLabel;
  if (!shell_.hasWindow(label) || !capabilities_.knowsWindow(label)) {
    reply.reject("unknown window " + label);
    return;
  }
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing.
  Json parsed = Json::parse(message.body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") ||
      !parsed["cmd"].is_string()) {
    reply.reject("malformed bridge message");
    return;
  }
  const std::string command = parsed["cmd"].get<std::string>();
  if (!parsed.contains("args") || !parsed["args"].is_object()) {
    reply.reject(command + ": missing arguments");
    return;
  }
  Json args = std::move(parsed["args"]);

  // Branches off before the capability check, so an interface message needs a known window but no
  // capability for its command.
  if (std::string_view(command).starts_with(kInterfaceCommandPrefix)) {
    if (!interfaces_) {
      reply.reject("no interface in this window");
      return;
    }
    try {
      reply.resolve(interfaces_->pageMessage(label, command, args).dump());
    } catch (...) {
      reply.reject(log::describe(std::current_exception()));
    }
    return;
  }

  try {
    capabilities_.require(label, command);
  } catch (const config::CapabilityError& refused) {
    reply.reject(refused.what());
    return;
  }
  if (!pageMayCall(command, args)) {
    reply.reject(command + " is not available to pages");
    return;
  }
  const CommandHandler* handler = commands_.find(command);
  if (!handler) {
    reply.reject(command + " is not available in this build");
    return;
  }
  async::spawnDetached(runCommand(*handler, CallContext{label}, std::move(args), std::move(reply)),
                       "[bridge] " + command);
}

}  // namespace kovra::native::bridge
