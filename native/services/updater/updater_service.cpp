/*
 * Puts the updater behind bridge commands. initialize() must run first, as it creates the Updater
 * that the other methods dereference. check() stores each offer under a new number and returns a
 * handle with that number; downloadAndInstall() takes the number back and uses the stored offer,
 * so the page supplies no address or signature of its own. Both methods rethrow failures as
 * BridgeError with the same text, and progress travels the other way as events to a channel the
 * caller names.
 */
#include "native/services/updater/updater_service.h"

#include <cstdlib>

#include "base/log/log.h"
#include "native/bridge/bridge_error.h"
#include "native/services/event/event_hub.h"
#include "native/services/updater/update_error.h"
#include "update_build.h"

namespace kovra::native::services {

using bridge::CallContext;
using bridge::Json;

namespace {

// Outside a development build the environment is not consulted. In one, a variable that is set but
// empty still wins over the fallback, which leaves the updater unconfigured and check() without a
// result.
std::string fromEnvironment(const char* name, std::string fallback) {
  if (!updater::built::kDevelopmentBuild)
    return fallback;
  const char* value = std::getenv(name);
  return value ? std::string(value) : fallback;
}

Json handleJson(const UpdateHandle& handle) {
  return Json{{"rid", handle.rid},
              {"currentVersion", handle.currentVersion},
              {"version", handle.version},
              {"date", handle.date ? Json(*handle.date) : Json(nullptr)},
              {"body", handle.body ? Json(*handle.body) : Json(nullptr)},
              {"rawJson", handle.rawJson}};
}

}  // namespace

void UpdaterService::initialize(ServiceContext& context) {
  Service::initialize(context);
  settings_ = context.configuration.updater;
  // Only the first endpoint of the list is used, and an empty list gives an empty address, which
  // means no feed. Fields not named here, such as the platform and the size limits, keep their
  // UpdaterOptions defaults.
  updater::UpdaterOptions options{
      .endpoint = fromEnvironment("KOVRA_UPDATE_ENDPOINT",
                                  settings_.endpoints.empty() ? "" : settings_.endpoints.front()),
      .publicKey = fromEnvironment("KOVRA_UPDATE_PUBLIC_KEY", settings_.publicKey),
      .currentVersion = context.configuration.version,
      .fetch =
          updater::FetchOptions{.policy = {.allowLoopbackHttp = updater::built::kDevelopmentBuild}},
  };
  // Caught so that the service still starts and can check: Updater::check() does not read the
  // target.
  try {
    options.target = updater::runningInstall();
  } catch (const updater::UpdateError&) {
    // Left empty: installing then fails, and nothing is touched.
  }
  updater_ = std::make_unique<updater::Updater>(std::move(options));
}

async::Task<std::optional<UpdateHandle>> UpdaterService::check() {
  std::optional<updater::UpdateOffer> offer;
  try {
    offer = co_await updater_->check();
  } catch (const std::exception& error) {
    throw bridge::BridgeError(error.what());
  }
  if (!offer)
    co_return std::nullopt;
  // Each successful check takes a new id, even for a version already offered, so earlier handles
  // stay usable.
  const std::uint32_t rid = nextRid_++;
  UpdateHandle handle{.rid = rid,
                      .currentVersion = offer->currentVersion,
                      .version = offer->version,
                      .date = offer->date,
                      .body = offer->body,
                      .rawJson = offer->rawJson};
  // Comes after the handle has copied its fields, because the move empties the offer.
  offers_.emplace(rid, std::move(*offer));
  co_return handle;
}

async::Task<void> UpdaterService::downloadAndInstall(
    std::uint32_t rid, std::function<void(const updater::DownloadEvent&)> onEvent) {
  const auto found = offers_.find(rid);
  if (found == offers_.end())
    throw bridge::BridgeError("no update with this resource id");
  // A copy, so the stored offer survives a failed attempt and the same id can be tried again. The
  // iterator is still used after the co_await; a check() that adds offers meanwhile does not
  // invalidate it, since std::map insertion keeps iterators valid.
  updater::UpdateOffer offer = found->second;
  try {
    co_await updater_->downloadAndInstall(std::move(offer), std::move(onEvent));
  } catch (const std::exception& error) {
    throw bridge::BridgeError(error.what());
  }
  log::info("[updater] installed " + found->second.version);
}

Json downloadEventMessage(const updater::DownloadEvent& event) {
  switch (event.kind) {
    case updater::DownloadEvent::Kind::Started:
      return {
          {"event", "Started"},
          {"data",
           {{"contentLength", event.contentLength ? Json(*event.contentLength) : Json(nullptr)}}}};
    case updater::DownloadEvent::Kind::Progress:
      return {{"event", "Progress"}, {"data", {{"chunkLength", event.chunkLength}}}};
    // Finished leaves the switch for the shared return at the end, so every path returns a
    // message.
    case updater::DownloadEvent::Kind::Finished:
      break;
  }
  return {{"event", "Finished"}};
}

void UpdaterService::registerCommands(bridge::CommandTable& commands) {
  commands.add(bridge::commandName("updater", "check"),
               [this](CallContext, Json) -> async::Task<Json> {
                 const auto handle = co_await check();
                 co_return handle ? handleJson(*handle) : Json(nullptr);
               });
  commands.add(bridge::commandName("updater", "download_and_install"),
               [this](CallContext call, Json args) -> async::Task<Json> {
                 const Json& rid = bridge::requireArgument(args, "rid");
                 // Refuses strings, fractions and negative numbers, so -1, 1.5 and "1" end here
                 // instead of being converted.
                 if (!rid.is_number_unsigned())
                   throw bridge::BridgeError("rid must be a resource id");
                 // The progress channel: an event the caller's window listens to.
                 std::function<void(const updater::DownloadEvent&)> report =
                     [](const updater::DownloadEvent&) {};
                 // Without a channel the report stays a function that does nothing. It may not be
                 // an empty std::function, because the updater calls it without testing it.
                 if (args.contains("onEvent")) {
                   auto channel = bridge::requireString(args, "onEvent");
                   // The channel name and window label are owned by the closure, since it is
                   // called later, as the download proceeds.
                   report = [this, channel = std::move(channel),
                             label = call.windowLabel](const updater::DownloadEvent& event) {
                     context().events.emit(channel, downloadEventMessage(event), &label);
                   };
                 }
                 const auto id = rid.get<std::uint32_t>();
                 co_await downloadAndInstall(id, std::move(report));
                 co_return Json(nullptr);
               });
  // Downloading apart from installing would leave an unverified archive lying about.
  for (const char* command : {"download", "install"}) {
    commands.add(bridge::commandName("updater", command),
                 [](CallContext, Json) -> async::Task<Json> {
                   throw bridge::BridgeError("updates are downloaded and installed in one step");
                   // Not reached, but it makes the lambda a coroutine, so the throw happens inside
                   // the task as it does in the other commands.
                   co_return Json(nullptr);
                 });
  }
}

}  // namespace kovra::native::services
