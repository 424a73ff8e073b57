#pragma once

// Realtime broadcast over one WebSocket (/realtime/v1/websocket, Phoenix
// channel protocol 1.0.0): private channels joined with the access token,
// heartbeats every 25 s, broadcasts handed to listeners by event name, and
// reconnection with back-off that rejoins every channel. Loop thread only.

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/settings/backend_settings.h"

namespace kovra::backend {

enum class ChannelStatus { Subscribed, ChannelError, TimedOut, Closed };

const char* channelStatusName(ChannelStatus status);

class RealtimeClient;

class RealtimeChannel {
  struct Key {
   private:
    friend class RealtimeClient;
    Key() = default;
  };

 public:
  // Made by RealtimeClient::channel only.
  RealtimeChannel(Key, RealtimeClient& client, std::string topic)
      : client_(&client), topic_(std::move(topic)) {}

  using BroadcastListener = std::function<void(const nlohmann::json& payload)>;
  using StatusListener = std::function<void(ChannelStatus, const std::optional<std::string>& why)>;

  const std::string& topic() const { return topic_; }
  void onBroadcast(std::string event, BroadcastListener listener);
  // Joins the channel; `listener` hears every status change from then on.
  void subscribe(StatusListener listener);
  bool joined() const { return joined_; }

 private:
  friend class RealtimeClient;

  RealtimeClient* client_;
  std::string topic_;
  std::multimap<std::string, BroadcastListener> broadcastListeners_;
  StatusListener statusListener_;
  bool wanted_ = false;
  bool joined_ = false;
  std::string joinRef_;
};

class RealtimeClient {
 public:
  // `soupSession` is the SoupSession the HTTP transport uses.
  RealtimeClient(void* soupSession, BackendSettings settings);
  ~RealtimeClient();
  RealtimeClient(const RealtimeClient&) = delete;
  RealtimeClient& operator=(const RealtimeClient&) = delete;

  // A private channel named `name` (the wire topic is "realtime:<name>").
  std::shared_ptr<RealtimeChannel> channel(const std::string& name);
  // Leaves and forgets the channel; the socket closes with the last one.
  void removeChannel(const std::shared_ptr<RealtimeChannel>& channel);
  // The access token channels join with; joined channels get the new one at once.
  void setAuth(std::optional<std::string> accessToken);

  struct Connection;

 private:
  friend class RealtimeChannel;
  void join(RealtimeChannel& channel);
  void ensureConnected();
  void handleText(const std::string& text);
  void handleClosed();
  void send(nlohmann::json message);
  std::string nextRef();

  void* session_;
  BackendSettings settings_;
  std::optional<std::string> accessToken_;
  std::map<std::string, std::shared_ptr<RealtimeChannel>> channels_;
  std::unique_ptr<Connection> connection_;
  std::uint64_t ref_ = 0;
  int reconnectAttempt_ = 0;
};

}  // namespace kovra::backend
