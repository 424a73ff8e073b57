#pragma once

// The realtime socket: Phoenix channels joined with an access token, the
// heartbeat, token refresh, client broadcasts, and the server's broadcasts of
// new notifications on the private channel "user:<profile id>". Runs on the
// main loop.

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/glib/glib_ptr.h"
#include "local-backend/auth/caller_identity.h"
#include "local-backend/realtime/phoenix_message.h"

struct _SoupWebsocketConnection;
struct _GBytes;

namespace kovra::localbackend {

class RealtimeHub {
 public:
  explicit RealtimeHub(const IdentityVerifier& verifier);
  ~RealtimeHub();
  RealtimeHub(const RealtimeHub&) = delete;
  RealtimeHub& operator=(const RealtimeHub&) = delete;

  // Serves a socket whose handshake (and API key) was accepted.
  void accept(_SoupWebsocketConnection* connection, PhoenixVersion version);

  // Sends `event` with `payload` to every private channel joined on `topic`
  // (without the "realtime:" prefix); answers how many channels got it.
  int broadcast(const std::string& topic, const std::string& event, const nlohmann::json& payload);

  // Cuts every socket without a closing handshake, as a network failure would.
  int dropAll();

  std::size_t socketCount() const { return sockets_.size(); }

 private:
  struct Channel {
    std::string joinRef;
    bool isPrivate = false;
    bool receiveOwnBroadcasts = false;
    bool acknowledgeBroadcasts = false;
    std::optional<std::string> userId;
    std::optional<std::int64_t> tokenExpiry;
  };
  struct Socket {
    glib::GObjectPtr<_SoupWebsocketConnection> connection;
    PhoenixVersion version = PhoenixVersion::V1;
    std::map<std::string, Channel> channels;  // by full topic ("realtime:...")
    std::int64_t lastHeard = 0;
    unsigned long messageHandler = 0;
    unsigned long closedHandler = 0;
  };

  static void onMessage(_SoupWebsocketConnection* connection, int type, _GBytes* message,
                        void* hub);
  static void onClosed(_SoupWebsocketConnection* connection, void* hub);
  static int onSweep(void* hub);

  void handle(Socket& socket, const PhoenixMessage& message);
  void join(Socket& socket, const PhoenixMessage& message);
  void refreshToken(Socket& socket, const PhoenixMessage& message);
  void relayBroadcast(Socket& socket, const PhoenixMessage& message);
  void send(Socket& socket, const PhoenixMessage& message);
  void closeChannel(Socket& socket, const std::string& topic, const std::string& reason);
  void forget(_SoupWebsocketConnection* connection);
  // Closes channels whose token ran out and sockets that stopped beating.
  void sweep();

  const IdentityVerifier& verifier_;
  std::map<_SoupWebsocketConnection*, std::unique_ptr<Socket>> sockets_;
  glib::SourceId sweepSource_;
};

}  // namespace kovra::localbackend
