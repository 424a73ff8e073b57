/*
 * Exposes the event hub to pages as four commands: listen, unlisten, emit and emit_to. The first
 * two act for the calling window, whose label comes from the call context and not from the
 * arguments; the other two pass a page's payload on through the hub. The handlers check their
 * arguments, make one synchronous call to the hub and reply.
 */
#include "native/services/event/event_service.h"

#include "native/bridge/bridge_error.h"
#include "native/services/event/event_hub.h"

namespace kovra::native::services {

using bridge::BridgeError;
using bridge::CallContext;
using bridge::Json;

void EventService::registerCommands(bridge::CommandTable& commands) {
  commands.add(bridge::commandName("event", "listen"),
               [this](CallContext call, Json args) -> async::Task<Json> {
                 const std::string event = bridge::requireString(args, "event");
                 const Json& handler = bridge::requireArgument(args, "handler");
                 if (!handler.is_number_integer())
                   throw BridgeError("argument handler must be an integer");
                 // Payloads held for this event are posted to the page during this call, before
                 // the reply carrying the id is built.
                 co_return Json(context().events.listenFromPage(call.windowLabel, event,
                                                                handler.get<std::int64_t>()));
               });
  commands.add(bridge::commandName("event", "unlisten"),
               [this](CallContext call, Json args) -> async::Task<Json> {
                 const Json& id = bridge::requireArgument(args, "eventId");
                 if (!id.is_number_unsigned() && !id.is_number_integer())
                   throw BridgeError("argument eventId must be an integer");
                 // The result is dropped: an unknown id, or one belonging to another window, also
                 // replies null.
                 context().events.unlisten(call.windowLabel, id.get<EventHub::ListenerId>());
                 co_return Json(nullptr);
               });
  commands.add(bridge::commandName("event", "emit"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 const std::string event = bridge::requireString(args, "event");
                 // A missing payload is sent as null. The calling window's own listeners are told
                 // too.
                 context().events.emit(event, args.value("payload", Json(nullptr)));
                 co_return Json(nullptr);
               });
  commands.add(bridge::commandName("event", "emit_to"),
               [this](CallContext, Json args) -> async::Task<Json> {
                 const std::string event = bridge::requireString(args, "event");
                 const std::string target = bridge::requireString(args, "target");
                 // The hub uses the pointer only during the call, so a local string is enough.
                 context().events.emit(event, args.value("payload", Json(nullptr)), &target);
                 co_return Json(nullptr);
               });
}

}  // namespace kovra::native::services
