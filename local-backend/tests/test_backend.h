#pragma once

// What the integration tests need to talk to the instance that the test
// fixture started: its address and keys, an HTTP client, a realtime socket and
// a superuser connection for arranging edge cases.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/glib/glib_ptr.h"
#include "local-backend/db/pg_connection.h"

struct _GBytes;
struct _SoupSession;
struct _SoupWebsocketConnection;

namespace kovra::localbackend::testing {

inline constexpr const char* kTrainerId = "11111111-1111-4111-8111-111111111111";
inline constexpr const char* kTrainerEmail = "trainer@demo.kovra.test";
inline constexpr const char* kOtherTrainerEmail = "other.trainer@demo.kovra.test";
inline constexpr const char* kClientEmail = "emma.clarke@demo.kovra.test";
inline constexpr const char* kGymOwnerEmail = "owner@forge-gym.demo.kovra.test";

struct TestInstance {
  std::string url;
  std::string anonKey;
  std::string controlSecret;
  std::string demoPassword;
  std::string jwtSecret;
  int databasePort = 0;
  std::string superuserPassword;

  // The instance of this test run (read once from the fixture's data directory).
  static const TestInstance& get();
};

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  nlohmann::json json() const;
  std::optional<std::string> header(const std::string& name) const;
};

struct Session {
  std::string accessToken;
  std::string refreshToken;
  std::string userId;
};

class BackendClient {
 public:
  explicit BackendClient(unsigned timeoutSeconds = 30);

  // Sends a request to the instance; `headers` come on top of the API key
  // (left out when `headers` holds "apikey" with an empty value). A request
  // that gets no answer in time has status 0.
  Reply request(const std::string& method, const std::string& path, const std::string& body = "",
                std::map<std::string, std::string> headers = {});

  Reply get(const std::string& path, const std::string& token = "",
            std::map<std::string, std::string> headers = {});
  Reply post(const std::string& path, const nlohmann::json& body, const std::string& token = "",
             std::map<std::string, std::string> headers = {});
  Reply control(const std::string& method, const std::string& path,
                const nlohmann::json& body = nlohmann::json::object());

  // Signs in with the demo password; fails the test when that does not work.
  Session signIn(const std::string& email);
  Session signIn(const std::string& email, const std::string& password);

 private:
  glib::GObjectPtr<_SoupSession> session_;
};

// Runs one statement as the database superuser (to arrange a test's state).
PgResult adminSql(const std::string& sql, const std::vector<SqlParam>& params = {});

// A realtime socket of the instance, driven from the test's thread.
class RealtimeSocket {
 public:
  // Connects with the anonymous key; nothing when the handshake failed.
  static std::unique_ptr<RealtimeSocket> open(const std::string& version = "1.0.0");
  explicit RealtimeSocket(glib::GObjectPtr<_SoupWebsocketConnection> connection);
  ~RealtimeSocket();
  RealtimeSocket(const RealtimeSocket&) = delete;
  RealtimeSocket& operator=(const RealtimeSocket&) = delete;

  void send(const nlohmann::json& message);
  // Waits (driving the main loop) for a received message that `matches`.
  std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& matches,
                                        std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits for the server to end the socket.
  bool waitClosed(std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  static void onMessage(_SoupWebsocketConnection*, int type, _GBytes* message, void* self);
  static void onClosed(_SoupWebsocketConnection*, void* self);

  glib::GObjectPtr<_SoupWebsocketConnection> connection_;
  std::vector<nlohmann::json> received_;
  bool closed_ = false;
};

// A unique e-mail address for a test's own account or invite.
std::string uniqueEmail(const std::string& tag);

// A new random UUID (version 4) for a row the test inserts.
std::string newId();

}  // namespace kovra::localbackend::testing
