/*
 * Connects the inbox, desktop notifier, listener and panel to the backend and the window by
 * callbacks. A broadcast travels from the realtime channel to the listener, which stores it in the
 * inbox and calls back into the notifier. profileKnown() sets this going: it loads the inbox and
 * starts or stops the listener according to the role. The callbacks keep pointers and references
 * to the services and to this object, so those must outlive the listener.
 */
#include "ui/notifications/notification_center.h"

#include <utility>

#include "backend/api/sync_api.h"
#include "base/async/detached.h"
#include "native/facade/native_facade.h"

namespace kovra::ui::notifications {
namespace {

class RealtimeLiveChannel final : public LiveChannel {
 public:
  RealtimeLiveChannel(backend::RealtimeClient& client,
                      std::shared_ptr<backend::RealtimeChannel> channel)
      : client_(client), channel_(std::move(channel)) {}
  ~RealtimeLiveChannel() override {
    // An exception leaving a destructor would end the process.
    try {
      client_.removeChannel(channel_);
    } catch (...) {
      // Leaving a channel the connection already lost changes nothing.
    }
  }

 private:
  backend::RealtimeClient& client_;
  std::shared_ptr<backend::RealtimeChannel> channel_;
};

// Without a realtime connection (tests over a fake transport) nothing arrives.
class NoChannel final : public LiveChannel {};

}  // namespace

std::function<std::unique_ptr<LiveChannel>(
    const std::string&, std::function<void(const nlohmann::json&)>, std::function<void()>)>
realtimeChannelsOf(backend::BackendClient& backend) {
  return
      [&backend](const std::string& name, std::function<void(const nlohmann::json&)> onNotification,
                 std::function<void()> onSubscribed) -> std::unique_ptr<LiveChannel> {
        // Looked up at each join rather than once, so the factory may be made before a connection
        // exists. The backend is held by reference and must outlive the factory.
        backend::RealtimeClient* realtime = backend.realtime();
        if (!realtime)
          return std::make_unique<NoChannel>();
        auto channel = realtime->channel(name);
        // The handler is in place before subscribing, so a broadcast right after the join finds
        // it.
        channel->onBroadcast("notification", std::move(onNotification));
        channel->subscribe([onSubscribed = std::move(onSubscribed)](
                               backend::ChannelStatus status, const std::optional<std::string>&) {
          // Passed on each time this status is reported, so a rejoin triggers another backfill.
          if (status == backend::ChannelStatus::Subscribed)
            onSubscribed();
        });
        return std::make_unique<RealtimeLiveChannel>(*realtime, std::move(channel));
      };
}

// Members are built in the header's order: services_ first, because the others refer into it, and
// inbox_ and notifier_ before the listener that uses them.
NotificationCenter::NotificationCenter(NotificationCenterServices services)
    : services_(std::move(services)),
      inbox_(services_.database),
      notifier_(NotifierPlatform{
          [native = &services_.window.native()] { return native->isPermissionGranted(); },
          [native = &services_.window.native()] { return native->requestPermission(); },
          [native = &services_.window.native()](const std::string& title, const std::string& body) {
            native->notify(title, body);
          }}),
      listener_(ListenerServices{
          [backend = &services_.backend]() -> async::Task<void> {
            // Without a session or a connection no token is set and the join goes ahead
            // regardless.
            const auto session = co_await backend->auth().getSession();
            if (session && backend->realtime())
              backend->realtime()->setAuth(session->accessToken);
          },
          realtimeChannelsOf(services_.backend),
          [backend = &services_.backend](std::string userId, std::string since) {
            return backend::fetchNotificationsSince(*backend, std::move(userId), std::move(since));
          },
          inbox_,
          [this](const std::string& title, const std::string& body) {
            notifier_.show(title, body);
          },
          services_.texts}),
      panel_(
          InboxPanelServices{inbox_, services_.texts, services_.navigate, services_.invalidate}) {}

NotificationCenter::~NotificationCenter() {
  // Leaves the channel while the inbox and the notifier still exist.
  listener_.stop();
}

void NotificationCenter::profileKnown(const std::string& profileId, const std::string& role) {
  // Not awaited: the listener may start before the stored entries are loaded, and the inbox merges
  // both by id.
  async::spawnDetached(inbox_.load(profileId), "[inbox] load");
  if (role == "trainer")
    listener_.start(profileId);
  else
    listener_.stop();
}

}  // namespace kovra::ui::notifications
