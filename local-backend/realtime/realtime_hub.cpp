/*
 * Keeps one Socket record per accepted websocket and, inside it, the channels that client has
 * joined. Incoming text frames go from onMessage through parsePhoenixMessage to handle, which
 * joins, refreshes, relays or closes channels; answers leave through send in the protocol version
 * of the receiving socket. A timer runs sweep to end expired channels and silent sockets. The
 * libsoup and GLib callbacks hold a plain pointer to the hub, so it has to disconnect them before
 * it goes, and the verifier must outlive the hub because it is kept by reference.
 */
#include "local-backend/realtime/realtime_hub.h"

#include <libsoup/soup.h>

#include "base/log/log.h"

namespace kovra::localbackend {
namespace {

// join admits only topics with this prefix, so closeChannel can cut it off a stored topic without
// a check.
constexpr std::string_view kTopicPrefix = "realtime:";
constexpr unsigned kSweepSeconds = 5;
// Clients beat every 25 to 30 seconds; two missed beats end the socket.
constexpr std::int64_t kSilenceLimitSeconds = 65;

// Reads the join options defensively: a missing or wrongly typed level gives an empty object, so
// flag then answers false for the option. A null section returns the whole config, which is where
// join looks for "private".
nlohmann::json config(const PhoenixMessage& message, const char* section) {
  const auto& payload = message.payload;
  if (!payload.is_object() || !payload.contains("config") || !payload["config"].is_object()) {
    return nlohmann::json::object();
  }
  const auto& found = payload["config"];
  if (!section)
    return found;
  return found.contains(section) && found[section].is_object() ? found[section]
                                                               : nlohmann::json::object();
}

// A boolean member of `object`; false when it is missing or not a boolean.
bool flag(const nlohmann::json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_boolean() &&
         object[key].get<bool>();
}

}  // namespace

RealtimeHub::RealtimeHub(const IdentityVerifier& verifier) : verifier_(verifier) {
  sweepSource_ = glib::SourceId(g_timeout_add_seconds(
      kSweepSeconds, reinterpret_cast<GSourceFunc>(&RealtimeHub::onSweep), this));
}

// The timer and both signal handlers carry this hub as their data; left connected, a connection
// that someone else still references could call into a destroyed hub.
RealtimeHub::~RealtimeHub() {
  sweepSource_.remove();
  for (auto& [connection, socket] : sockets_) {
    g_signal_handler_disconnect(connection, socket->messageHandler);
    g_signal_handler_disconnect(connection, socket->closedHandler);
  }
}

void RealtimeHub::accept(SoupWebsocketConnection* connection, PhoenixVersion version) {
  auto socket = std::make_unique<Socket>();
  // This reference keeps the connection alive while its raw pointer serves as the map key; erasing
  // the entry in forget gives it up.
  socket->connection = glib::GObjectPtr<SoupWebsocketConnection>::ref(connection);
  socket->version = version;
  socket->lastHeard = verifier_.now();
  socket->messageHandler =
      g_signal_connect(connection, "message", G_CALLBACK(&RealtimeHub::onMessage), this);
  socket->closedHandler =
      g_signal_connect(connection, "closed", G_CALLBACK(&RealtimeHub::onClosed), this);
  sockets_[connection] = std::move(socket);
}

void RealtimeHub::onMessage(SoupWebsocketConnection* connection, int type, GBytes* message,
                            void* hub) {
  auto* self = static_cast<RealtimeHub*>(hub);
  const auto found = self->sockets_.find(connection);
  // Binary frames are dropped before lastHeard is touched, so they do not count as a sign of life,
  // while a text frame counts even when it fails to parse.
  if (found == self->sockets_.end() || type != SOUP_WEBSOCKET_DATA_TEXT)
    return;
  Socket& socket = *found->second;
  socket.lastHeard = self->verifier_.now();
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(message, &size));
  const auto parsed = parsePhoenixMessage(std::string_view(data, size), socket.version);
  if (!parsed) {
    log::warn("[local-backend] ignored a realtime frame that is not a channel message");
    return;
  }
  try {
    self->handle(socket, *parsed);
  } catch (const std::exception& failure) {
    // Nothing may escape into the main loop; the socket stays up.
    log::warn(std::string("[local-backend] a realtime message failed: ") + failure.what());
  }
}

void RealtimeHub::onClosed(SoupWebsocketConnection* connection, void* hub) {
  static_cast<RealtimeHub*>(hub)->forget(connection);
}

int RealtimeHub::onSweep(void* hub) {
  static_cast<RealtimeHub*>(hub)->sweep();
  return G_SOURCE_CONTINUE;
}

void RealtimeHub::forget(SoupWebsocketConnection* connection) {
  const auto found = sockets_.find(connection);
  if (found == sockets_.end())
    return;
  g_signal_handler_disconnect(connection, found->second->messageHandler);
  g_signal_handler_disconnect(connection, found->second->closedHandler);
  sockets_.erase(found);
}

void RealtimeHub::send(Socket& socket, const PhoenixMessage& message) {
  // A socket that is closing stays in the map until its closed signal arrives, so loops over
  // sockets_ can still reach it here.
  if (soup_websocket_connection_get_state(socket.connection.get()) != SOUP_WEBSOCKET_STATE_OPEN) {
    return;
  }
  const std::string text = serializePhoenixMessage(message, socket.version);
  soup_websocket_connection_send_text(socket.connection.get(), text.c_str());
}

void RealtimeHub::handle(Socket& socket, const PhoenixMessage& message) {
  // Heartbeats use the topic "phoenix", which join never admits, so they must be answered before
  // the channel lookup would refuse them as unmatched.
  if (message.topic == "phoenix" && message.event == "heartbeat") {
    send(socket, phoenixReply(message, "ok", nlohmann::json::object()));
    return;
  }
  if (message.event == "phx_join") {
    join(socket, message);
    return;
  }
  const auto channel = socket.channels.find(message.topic);
  if (channel == socket.channels.end()) {
    send(socket, phoenixReply(message, "error", {{"reason", "unmatched topic"}}));
    return;
  }
  if (message.event == "phx_leave") {
    send(socket, phoenixReply(message, "ok", nlohmann::json::object()));
    closeChannel(socket, message.topic, "");
  } else if (message.event == "access_token") {
    refreshToken(socket, message);
  } else if (message.event == "broadcast") {
    relayBroadcast(socket, message);
  } else {
    send(socket, phoenixReply(message, "error", {{"reason", "unknown event " + message.event}}));
  }
}

// Builds the channel locally and stores it only after the checks have passed; a refused join thus
// leaves an earlier channel on the same topic as it was, and a successful one replaces it.
void RealtimeHub::join(Socket& socket, const PhoenixMessage& message) {
  if (message.topic.rfind(kTopicPrefix, 0) != 0 || message.topic.size() == kTopicPrefix.size()) {
    send(socket, phoenixReply(message, "error", {{"reason", "Topic must start with realtime:"}}));
    return;
  }
  const std::string subTopic = message.topic.substr(kTopicPrefix.size());
  Channel channel;
  channel.joinRef = message.joinRef.value_or(message.ref.value_or(""));
  channel.isPrivate = flag(config(message, nullptr), "private");
  const auto broadcastConfig = config(message, "broadcast");
  channel.receiveOwnBroadcasts = flag(broadcastConfig, "self");
  channel.acknowledgeBroadcasts = flag(broadcastConfig, "ack");

  const auto& payload = message.payload;
  if (payload.is_object() && payload.contains("access_token") &&
      payload["access_token"].is_string()) {
    // A token is optional on a public channel, but one that is sent has to verify, or the join is
    // refused whatever the channel kind.
    const IdentityCheck check = verifier_.checkToken(payload["access_token"].get<std::string>());
    if (!check.identity) {
      send(socket, phoenixReply(message, "error", {{"reason", "Invalid token: " + check.detail}}));
      return;
    }
    channel.userId = check.identity->userId;
    if (check.identity->claims.contains("exp") && check.identity->claims["exp"].is_number()) {
      channel.tokenExpiry = check.identity->claims["exp"].get<std::int64_t>();
    }
  }
  if (channel.isPrivate) {
    // A private channel is readable by the user it is named after, and only by them.
    const bool allowed = channel.userId && subTopic == "user:" + *channel.userId;
    if (!allowed) {
      send(socket, phoenixReply(message, "error",
                                {{"reason",
                                  "Unauthorized: You do not have permissions to read from "
                                  "this Channel topic: " +
                                      subTopic}}));
      return;
    }
  }
  socket.channels[message.topic] = std::move(channel);
  send(socket, phoenixReply(message, "ok", {{"postgres_changes", nlohmann::json::array()}}));
}

void RealtimeHub::refreshToken(Socket& socket, const PhoenixMessage& message) {
  // handle has already found this topic, so the lookup cannot insert an empty channel.
  Channel& channel = socket.channels[message.topic];
  const auto& payload = message.payload;
  if (!payload.is_object() || !payload.contains("access_token") ||
      !payload["access_token"].is_string()) {
    return;
  }
  const IdentityCheck check = verifier_.checkToken(payload["access_token"].get<std::string>());
  // A private channel stays bound to the user who joined it, while a public one accepts a valid
  // token of another user.
  if (!check.identity || (channel.isPrivate && check.identity->userId != channel.userId)) {
    closeChannel(
        socket, message.topic,
        check.identity ? "The token belongs to another user" : "Invalid token: " + check.detail);
    return;
  }
  if (check.identity->claims.contains("exp") && check.identity->claims["exp"].is_number()) {
    channel.tokenExpiry = check.identity->claims["exp"].get<std::int64_t>();
  }
}

void RealtimeHub::relayBroadcast(Socket& socket, const PhoenixMessage& message) {
  const Channel& sender = socket.channels[message.topic];
  PhoenixMessage relayed;
  relayed.topic = message.topic;
  relayed.event = "broadcast";
  relayed.payload = message.payload;
  for (auto& [connection, other] : sockets_) {
    const auto channel = other->channels.find(message.topic);
    // The same topic may be joined publicly by one client and privately by another; matching the
    // kind keeps a public sender's payload out of private channels and the reverse.
    if (channel == other->channels.end() || channel->second.isPrivate != sender.isPrivate)
      continue;
    if (other.get() == &socket && !sender.receiveOwnBroadcasts)
      continue;
    // One message is reused for all receivers, so the join ref is overwritten each time with the
    // one that receiver's own join supplied.
    relayed.joinRef = channel->second.joinRef;
    send(*other, relayed);
  }
  if (sender.acknowledgeBroadcasts && message.ref) {
    send(socket, phoenixReply(message, "ok", nlohmann::json::object()));
  }
}

void RealtimeHub::closeChannel(Socket& socket, const std::string& topic,
                               const std::string& reason) {
  const auto channel = socket.channels.find(topic);
  if (channel == socket.channels.end())
    return;
  if (!reason.empty()) {
    PhoenixMessage system;
    system.topic = topic;
    system.event = "system";
    system.payload = {{"channel", topic.substr(kTopicPrefix.size())},
                      {"extension", "system"},
                      {"message", reason},
                      {"status", "error"}};
    system.joinRef = channel->second.joinRef;
    send(socket, system);
  }
  PhoenixMessage close;
  close.topic = topic;
  close.event = "phx_close";
  close.joinRef = channel->second.joinRef;
  close.ref = channel->second.joinRef;
  send(socket, close);
  // Erased last, since both messages above read the join ref through this iterator.
  socket.channels.erase(channel);
}

int RealtimeHub::broadcast(const std::string& topic, const std::string& event,
                           const nlohmann::json& payload) {
  const std::string fullTopic = std::string(kTopicPrefix) + topic;
  int delivered = 0;
  for (auto& [connection, socket] : sockets_) {
    const auto channel = socket->channels.find(fullTopic);
    // Someone who joined the same topic publicly passed no ownership check, so server broadcasts
    // skip that channel.
    if (channel == socket->channels.end() || !channel->second.isPrivate)
      continue;
    PhoenixMessage message;
    message.topic = fullTopic;
    message.event = "broadcast";
    message.payload = {{"type", "broadcast"}, {"event", event}, {"payload", payload}};
    message.joinRef = channel->second.joinRef;
    send(*socket, message);
    ++delivered;
  }
  return delivered;
}

int RealtimeHub::dropAll() {
  // Copies the references first: forget erases from sockets_, which would break a loop over it,
  // and also drops the hub's own reference while the stream is still needed.
  std::vector<glib::GObjectPtr<SoupWebsocketConnection>> connections;
  for (auto& [connection, socket] : sockets_)
    connections.push_back(socket->connection);
  for (auto& connection : connections) {
    forget(connection.get());
    GIOStream* stream = soup_websocket_connection_get_io_stream(connection.get());
    g_io_stream_close(stream, nullptr, nullptr);
  }
  return static_cast<int>(connections.size());
}

void RealtimeHub::sweep() {
  const std::int64_t now = verifier_.now();
  std::vector<SoupWebsocketConnection*> silent;
  for (auto& [connection, socket] : sockets_) {
    // A socket last heard at 100 is kept at 165 and picked from 166 on, by whichever sweep comes
    // next.
    if (now - socket->lastHeard > kSilenceLimitSeconds) {
      silent.push_back(connection);
      continue;
    }
    // Topics are copied out because closeChannel erases from the map that the loop walks.
    std::vector<std::string> expired;
    for (const auto& [topic, channel] : socket->channels) {
      if (channel.tokenExpiry && *channel.tokenExpiry <= now)
        expired.push_back(topic);
    }
    for (const auto& topic : expired) {
      // Read before closeChannel erases the channel; an expiry of 1000 seen at 1003 gives 3
      // seconds.
      const auto ago = now - *socket->channels[topic].tokenExpiry;
      closeChannel(*socket, topic, "Token has expired " + std::to_string(ago) + " seconds ago");
    }
  }
  // Closing waits until the walk is over, as a closed signal leads to forget, which erases from
  // sockets_.
  for (auto* connection : silent) {
    soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY,
                                    "heartbeat timeout");
  }
}

}  // namespace kovra::localbackend
