/*
 * Keeps one WebSocket going for a set of channels and moves JSON messages between it and their
 * listeners. A subscribe marks its channel as wanted and calls join, which opens the socket if
 * needed; once connected, the callback joins the wanted channels. Incoming text goes through
 * handleText to the channel with that topic. A lost or failed connection ends in handleClosed,
 * which clears the joined marks and plans the next attempt. So wanted_ carries the caller's wish
 * across connections, while joined_ holds only for the current socket.
 */
#include "backend/realtime/realtime_client.h"

#include <libsoup/soup.h>

#include <array>

#include "backend/http/url_encoding.h"
#include "backend/realtime/realtime_message.h"
#include "base/async/timer.h"
#include "base/glib/glib_ptr.h"
#include "base/log/log.h"

namespace kovra::backend {
namespace {

using namespace std::chrono_literals;

constexpr auto kHeartbeatInterval = 25s;
constexpr auto kJoinTimeout = 10s;
constexpr std::array<std::chrono::milliseconds, 4> kReconnectDelays = {1000ms, 2000ms, 5000ms,
                                                                       10000ms};

std::string websocketUrl(const BackendSettings& settings) {
  std::string base = settings.url;
  if (base.starts_with("https://")) {
    base.replace(0, 5, "wss");
  } else if (base.starts_with("http://")) {
    base.replace(0, 4, "ws");
  }
  return base + "/realtime/v1/websocket?apikey=" + percentEncode(settings.anonKey) + "&vsn=1.0.0";
}

}  // namespace

const char* channelStatusName(ChannelStatus status) {
  switch (status) {
    case ChannelStatus::Subscribed:
      return "SUBSCRIBED";
    case ChannelStatus::ChannelError:
      return "CHANNEL_ERROR";
    case ChannelStatus::TimedOut:
      return "TIMED_OUT";
    case ChannelStatus::Closed:
      return "CLOSED";
  }
  return "CLOSED";
}

// State of the link, kept in one object so that dropping it ends the connect attempt and the
// socket together. It outlives a single socket: handleClosed empties `socket` but keeps the
// object, since the reconnect timer lives in it.
struct RealtimeClient::Connection {
  explicit Connection(RealtimeClient& c) : client(c) {}
  ~Connection() {
    if (cancellable)
      g_cancellable_cancel(cancellable.get());
    if (socket) {
      // Disconnected before the close, so that the closed signal cannot reach this object while it
      // is being destroyed.
      g_signal_handlers_disconnect_by_data(socket.get(), this);
      if (soup_websocket_connection_get_state(socket.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
        soup_websocket_connection_close(socket.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
      }
    }
  }

  RealtimeClient& client;
  glib::GObjectPtr<GCancellable> cancellable;
  glib::GObjectPtr<SoupWebsocketConnection> socket;
  async::Timer heartbeat;
  async::Timer reconnect;
  // One timer per topic, taken out when the join is answered, the channel is removed or the socket
  // is lost.
  std::map<std::string, std::unique_ptr<async::Timer>> joinTimeouts;
  // The ref of the heartbeat still waiting for its reply.
  std::optional<std::string> pendingHeartbeat;
  bool connecting = false;
  // Lets the connect callback find out whether this connection still exists.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  static void onMessage(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
    if (type != SOUP_WEBSOCKET_DATA_TEXT)
      return;
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
    static_cast<Connection*>(data)->client.handleText(std::string(bytes ? bytes : "", size));
  }
  static void onClosed(SoupWebsocketConnection*, gpointer data) {
    static_cast<Connection*>(data)->client.handleClosed();
  }
};

void RealtimeChannel::onBroadcast(std::string event, BroadcastListener listener) {
  broadcastListeners_.emplace(std::move(event), std::move(listener));
}

void RealtimeChannel::subscribe(StatusListener listener) {
  statusListener_ = std::move(listener);
  // Set before join, which may return without sending anything; the connect callback then finds
  // the channel by this mark.
  wanted_ = true;
  client_->join(*this);
}

RealtimeClient::RealtimeClient(void* soupSession, BackendSettings settings)
    : session_(soupSession), settings_(std::move(settings)) {}

RealtimeClient::~RealtimeClient() = default;

std::string RealtimeClient::nextRef() {
  // One counter serves all message kinds and channels, so a reply's ref points to a single
  // request.
  return std::to_string(++ref_);
}

// The same name gives the same object until removeChannel, so listeners added by separate callers
// gather on one channel.
std::shared_ptr<RealtimeChannel> RealtimeClient::channel(const std::string& name) {
  const std::string topic = "realtime:" + name;
  if (auto found = channels_.find(topic); found != channels_.end())
    return found->second;
  auto created = std::make_shared<RealtimeChannel>(RealtimeChannel::Key(), *this, topic);
  channels_.emplace(topic, created);
  return created;
}

void RealtimeClient::removeChannel(const std::shared_ptr<RealtimeChannel>& channel) {
  if (!channel)
    return;
  // The leave message must go out before the reset below, which closes the socket with the last
  // channel.
  if (channel->joined_) {
    send({{"topic", channel->topic_},
          {"event", "phx_leave"},
          {"payload", nlohmann::json::object()},
          {"ref", nextRef()}});
  }
  channel->wanted_ = false;
  channel->joined_ = false;
  channels_.erase(channel->topic_);
  if (connection_)
    connection_->joinTimeouts.erase(channel->topic_);
  // Dropping the connection also cancels a connect still under way.
  if (channels_.empty())
    connection_.reset();
}

// Clearing the token sends nothing: joined channels are not told, and later joins go without one.
// Channels not yet joined need no message, because join reads accessToken_ when it runs.
void RealtimeClient::setAuth(std::optional<std::string> accessToken) {
  accessToken_ = std::move(accessToken);
  if (!accessToken_)
    return;
  for (const auto& [topic, channel] : channels_) {
    if (!channel->joined_)
      continue;
    send({{"topic", topic},
          {"event", "access_token"},
          {"payload", {{"access_token", *accessToken_}}},
          {"ref", nextRef()}});
  }
}

// Starts a connect unless a socket exists or an attempt is under way, so join and the reconnect
// timer can both call it. The result arrives later, in the callback.
void RealtimeClient::ensureConnected() {
  if (!connection_)
    connection_ = std::make_unique<Connection>(*this);
  Connection& connection = *connection_;
  if (connection.socket || connection.connecting)
    return;
  connection.connecting = true;
  connection.cancellable = glib::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  auto message = glib::GObjectPtr<SoupMessage>::adopt(
      soup_message_new("GET", websocketUrl(settings_).c_str()));
  // No retry is planned here; the next join tries again.
  if (!message) {
    log::error("[realtime] invalid realtime address");
    connection.connecting = false;
    return;
  }
  // What the C callback gets. The pointer may be used only while `alive` has not expired, because
  // Connection owns the strong reference.
  struct Pending {
    std::weak_ptr<bool> alive;
    Connection* connection;
  };
  auto pending = std::make_unique<Pending>(Pending{connection.alive, &connection});
  soup_session_websocket_connect_async(
      static_cast<SoupSession*>(session_), message.get(), nullptr, nullptr, G_PRIORITY_DEFAULT,
      connection.cancellable.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the allocation released below, so that it is freed on every path.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        glib::ErrorOut error;
        // Finished even when the connection is gone, so that a socket that did open is released.
        auto socket = glib::GObjectPtr<SoupWebsocketConnection>::adopt(
            soup_session_websocket_connect_finish(SOUP_SESSION(source), result, error.out()));
        // Destroying Connection cancels the connect, yet this callback still runs; the check must
        // come before the pointer is used.
        if (pending->alive.expired())
          return;
        Connection& connection = *pending->connection;
        connection.connecting = false;
        RealtimeClient& client = connection.client;
        if (error || !socket) {
          log::warn("[realtime] could not connect: " + error.message());
          // No channel is joined at this point, so this reports no Closed status and only plans
          // the next attempt.
          client.handleClosed();
          return;
        }
        // Set before the joins below, as join and send do nothing without it.
        connection.socket = socket;
        g_signal_connect(socket.get(), "message", G_CALLBACK(Connection::onMessage), &connection);
        g_signal_connect(socket.get(), "closed", G_CALLBACK(Connection::onClosed), &connection);
        client.reconnectAttempt_ = 0;
        // The first heartbeat goes out after 25 s; if its reply has not come by 50 s, the next
        // tick closes the socket, and the closed signal leads to handleClosed.
        connection.heartbeat.startRepeating(kHeartbeatInterval, [&client, &connection] {
          if (connection.pendingHeartbeat) {
            // The last heartbeat went unanswered: the link is dead.
            soup_websocket_connection_close(connection.socket.get(), SOUP_WEBSOCKET_CLOSE_NORMAL,
                                            "heartbeat timeout");
            return;
          }
          connection.pendingHeartbeat = client.nextRef();
          client.send({{"topic", "phoenix"},
                       {"event", "heartbeat"},
                       {"payload", nlohmann::json::object()},
                       {"ref", *connection.pendingHeartbeat}});
        });
        // Covers channels subscribed while there was no socket as well as those lost with the last
        // one.
        for (auto& [topic, channel] : client.channels_) {
          if (channel->wanted_ && !channel->joined_)
            client.join(*channel);
        }
      },
      pending.release());
}

void RealtimeClient::join(RealtimeChannel& channel) {
  ensureConnected();
  if (!connection_ || !connection_->socket)
    return;  // joined once connected
  // A fresh ref for each attempt, so that a late reply to an earlier join is not taken for this
  // one.
  channel.joinRef_ = nextRef();
  nlohmann::json config = {{"broadcast", {{"ack", false}, {"self", false}}},
                           {"presence", {{"key", ""}, {"enabled", false}}},
                           {"postgres_changes", nlohmann::json::array()},
                           {"private", true}};
  nlohmann::json payload = {{"config", config}};
  if (accessToken_)
    payload["access_token"] = *accessToken_;
  send({{"topic", channel.topic_},
        {"event", "phx_join"},
        {"payload", payload},
        {"ref", channel.joinRef_},
        {"join_ref", channel.joinRef_}});
  auto timeout = std::make_unique<async::Timer>();
  const std::string topic = channel.topic_;
  // Looks the channel up by topic because it may have been removed by then. The timeout only
  // reports: joinRef_ stays, so a later reply can still bring Subscribed.
  timeout->startOnce(kJoinTimeout, [this, topic] {
    auto found = channels_.find(topic);
    if (found == channels_.end() || found->second->joined_)
      return;
    if (found->second->statusListener_)
      found->second->statusListener_(ChannelStatus::TimedOut, {});
  });
  connection_->joinTimeouts[topic] = std::move(timeout);
}

// Without an open socket the message is dropped, not queued. A dropped join is made up for by the
// connect callback, which joins the wanted channels again.
void RealtimeClient::send(nlohmann::json message) {
  if (!connection_ || !connection_->socket)
    return;
  if (soup_websocket_connection_get_state(connection_->socket.get()) != SOUP_WEBSOCKET_STATE_OPEN) {
    return;
  }
  soup_websocket_connection_send_text(connection_->socket.get(), message.dump().c_str());
}

void RealtimeClient::handleText(const std::string& text) {
  const auto message = readRealtimeMessage(text);
  if (!message)
    return;
  // This topic belongs to the connection itself. Only a reply with the pending ref counts, so an
  // answer to an older heartbeat does not clear it.
  if (message->topic == "phoenix") {
    if (connection_ && message->ref && connection_->pendingHeartbeat == message->ref)
      connection_->pendingHeartbeat.reset();
    return;
  }
  auto found = channels_.find(message->topic);
  if (found == channels_.end())
    return;
  RealtimeChannel& channel = *found->second;

  // Replies to other messages, such as access_token, carry other refs and pass through the
  // remaining cases without effect.
  if (message->event == "phx_reply" && message->ref && *message->ref == channel.joinRef_ &&
      !channel.joined_) {
    if (connection_)
      connection_->joinTimeouts.erase(message->topic);
    const JoinReply reply = joinReplyOf(*message);
    if (reply.accepted) {
      channel.joined_ = true;
      if (channel.statusListener_)
        channel.statusListener_(ChannelStatus::Subscribed, {});
    } else if (channel.statusListener_) {
      // wanted_ stays true after a refusal, so the next connection tries this join again.
      channel.statusListener_(ChannelStatus::ChannelError, reply.reason);
    }
    return;
  }
  if (message->event == "broadcast") {
    // Several listeners may share an event name, and each is called; an event without a listener
    // is dropped.
    const Broadcast broadcast = broadcastOf(*message);
    const auto range = channel.broadcastListeners_.equal_range(broadcast.event);
    for (auto listener = range.first; listener != range.second; ++listener)
      listener->second(broadcast.payload);
    return;
  }
  if (isChannelError(*message)) {
    // Only this channel's mark is cleared; the socket stays open for the others.
    channel.joined_ = false;
    if (channel.statusListener_)
      channel.statusListener_(ChannelStatus::ChannelError, channelErrorMessage(*message));
    return;
  }
  if (message->event == "phx_close") {
    channel.joined_ = false;
    if (channel.statusListener_)
      channel.statusListener_(ChannelStatus::Closed, {});
  }
}

void RealtimeClient::handleClosed() {
  if (!connection_)
    return;
  connection_->heartbeat.stop();
  // The pending joins ended with the socket, so their timers must not report TimedOut for them.
  connection_->joinTimeouts.clear();
  connection_->pendingHeartbeat.reset();
  if (connection_->socket) {
    g_signal_handlers_disconnect_by_data(connection_->socket.get(), connection_.get());
    // Emptied so that ensureConnected does not take the old socket for a live one.
    connection_->socket = {};
  }
  bool anyWanted = false;
  for (auto& [topic, channel] : channels_) {
    // Only channels that were joined hear Closed, so repeated failed attempts do not report it
    // again.
    if (channel->joined_ && channel->statusListener_) {
      channel->statusListener_(ChannelStatus::Closed, {});
    }
    channel->joined_ = false;
    anyWanted = anyWanted || channel->wanted_;
  }
  if (!anyWanted || !connection_)
    return;
  // With reconnectAttempt_ at 0 the wait is 1000 ms, at 2 it is 5000 ms; from 3 on the index stays
  // at 3, giving 10000 ms. A successful connect sets the count back to 0.
  const auto delay = kReconnectDelays[std::min<std::size_t>(
      static_cast<std::size_t>(reconnectAttempt_), kReconnectDelays.size() - 1)];
  ++reconnectAttempt_;
  connection_->reconnect.startOnce(delay, [this] { ensureConnected(); });
}

}  // namespace kovra::backend
