/*
 * Gives the integration tests their ways into the running instance: settings from JSON files,
 * blocking HTTP requests, superuser SQL and a realtime websocket. The HTTP helpers all end in
 * request(), which turns one libsoup exchange into a Reply. The websocket side is driven by
 * signals: callbacks queue messages and set a closed flag, and the waiting methods check both
 * while the main loop runs. Settings are loaded on first use, so the instance's files must exist
 * by then.
 */
#include "local-backend/tests/test_backend.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "base/async/testing/run_until.h"
#include "local-backend/common/random_token.h"
#include "local-backend/http/soup_headers.h"

namespace kovra::localbackend::testing {
namespace {

// A file that cannot be opened leaves the text empty, and parse() throws on empty text, so a
// missing file shows up as a JSON parse error.
nlohmann::json readJsonFile(const std::string& path) {
  std::ifstream input(path);
  std::stringstream text;
  text << input.rdbuf();
  return nlohmann::json::parse(text.str());
}

}  // namespace

const TestInstance& TestInstance::get() {
  // Runs once, on the first call. at() throws when a key is missing; the static then stays
  // uninitialised and the next call tries again.
  static const TestInstance instance = [] {
    const std::string directory = KOVRA_TEST_INSTANCE_DIR;
    const auto state = readJsonFile(directory + "/instance.json");
    const auto secrets = readJsonFile(directory + "/secrets.json");
    TestInstance loaded;
    loaded.url = state.at("url");
    loaded.anonKey = state.at("anon_key");
    loaded.databasePort = state.at("database_port");
    loaded.controlSecret = secrets.at("control_secret");
    loaded.demoPassword = secrets.at("demo_password");
    loaded.jwtSecret = secrets.at("jwt_secret");
    loaded.superuserPassword = secrets.at("superuser_password");
    return loaded;
  }();
  return instance;
}

nlohmann::json Reply::json() const {
  // The last argument turns exceptions off, so a body that is not JSON records a test failure and
  // the caller still gets a value, marked as discarded.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded())
    ADD_FAILURE() << "not JSON: " << body;
  return parsed;
}

// The lookup is exact and request() stores names in lower case, so ask for "content-type", not
// "Content-Type".
std::optional<std::string> Reply::header(const std::string& name) const {
  const auto found = headers.find(name);
  if (found == headers.end())
    return std::nullopt;
  return found->second;
}

BackendClient::BackendClient(unsigned timeoutSeconds)
    : session_(glib::GObjectPtr<SoupSession>::adopt(soup_session_new())) {
  // libsoup counts this in seconds and takes 0 as no timeout. An expiry reaches request() as
  // G_IO_ERROR_TIMED_OUT.
  soup_session_set_timeout(session_.get(), timeoutSeconds);
}

Reply BackendClient::request(const std::string& method, const std::string& path,
                             const std::string& body, std::map<std::string, std::string> headers) {
  // Anything that starts with "http" is taken as a complete URL; "/auth/v1/token" gets the
  // instance's address in front.
  const std::string url = path.rfind("http", 0) == 0 ? path : TestInstance::get().url + path;
  auto message =
      glib::GObjectPtr<SoupMessage>::adopt(soup_message_new(method.c_str(), url.c_str()));
  // soup_message_new gives null for a URL it cannot parse. The Reply returned then has status 0,
  // as after a timeout, but the test is marked as failed.
  if (!message) {
    ADD_FAILURE() << "bad URL " << url;
    return {};
  }
  // Redirects are handed back as they are, so a test sees the 3xx status and its headers instead
  // of the target's answer.
  soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* requestHeaders = soup_message_get_request_headers(message.get());
  // count() looks at presence, not value: an empty "apikey" entry blocks the default here and is
  // then skipped by the loop below, so no key is sent.
  if (!headers.count("apikey"))
    headers["apikey"] = TestInstance::get().anonKey;
  std::string contentType = "application/json";
  for (const auto& [name, value] : headers) {
    // The content type is held back because it is passed on together with the body; without a body
    // it is not sent. Only this lower-case spelling is recognised.
    if (name == "content-type") {
      contentType = value;
    } else if (!value.empty()) {
      soup_message_headers_replace(requestHeaders, name.c_str(), value.c_str());
    }
  }
  if (!body.empty()) {
    // The length is passed explicitly, so a binary body with NUL bytes goes out whole.
    glib::GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
    soup_message_set_request_body_from_bytes(message.get(), contentType.c_str(), bytes.get());
  }
  glib::ErrorOut error;
  glib::GBytesPtr answer(
      soup_session_send_and_read(session_.get(), message.get(), nullptr, error.out()));
  Reply reply;
  if (!answer) {
    // A timeout is a result that a test may be waiting for, so it does not fail the test by
    // itself; other transport errors do.
    if (!error.matches(G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      ADD_FAILURE() << method << " " << path << " failed: " << (error ? error.message() : "?");
    }
    return reply;
  }
  reply.status = static_cast<int>(soup_message_get_status(message.get()));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(answer.get(), &size));
  // GLib may return a null pointer for an empty body, hence the fallback to an empty literal.
  reply.body.assign(data ? data : "", size);
  for (auto& [key, value] : lowerCasedHeaders(soup_message_get_response_headers(message.get())))
    reply.headers[key] = std::move(value);
  return reply;
}

Reply BackendClient::get(const std::string& path, const std::string& token,
                         std::map<std::string, std::string> headers) {
  // A given token replaces any "Authorization" entry in `headers`; with an empty token the
  // caller's entry stays.
  if (!token.empty())
    headers["Authorization"] = "Bearer " + token;
  return request("GET", path, "", std::move(headers));
}

Reply BackendClient::post(const std::string& path, const nlohmann::json& body,
                          const std::string& token, std::map<std::string, std::string> headers) {
  if (!token.empty())
    headers["Authorization"] = "Bearer " + token;
  return request("POST", path, body.dump(), std::move(headers));
}

Reply BackendClient::control(const std::string& method, const std::string& path,
                             const nlohmann::json& body) {
  // empty() is true for null, {} and [], so the default argument sends no body at all, whereas
  // post() would send the two characters {}.
  return request(method, path, body.empty() ? "" : body.dump(),
                 {{"x-kovra-control", TestInstance::get().controlSecret}});
}

Session BackendClient::signIn(const std::string& email) {
  return signIn(email, TestInstance::get().demoPassword);
}

Session BackendClient::signIn(const std::string& email, const std::string& password) {
  const Reply reply =
      post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
  // EXPECT is used because ASSERT cannot return from a function with a result. The test therefore
  // runs on after a refused sign-in, with a Session of empty strings.
  EXPECT_EQ(reply.status, 200) << reply.body;
  Session session;
  if (reply.status != 200)
    return session;
  const auto json = reply.json();
  session.accessToken = json.value("access_token", "");
  session.refreshToken = json.value("refresh_token", "");
  session.userId = json["user"].value("id", "");
  return session;
}

PgResult adminSql(const std::string& sql, const std::vector<SqlParam>& params) {
  // Opened on the first call and kept until the process ends, so tests in one run share this
  // connection rather than starting with a fresh one.
  static PgConnection connection =
      PgConnection::open({{"host", "127.0.0.1"},
                          {"port", std::to_string(TestInstance::get().databasePort)},
                          {"dbname", "kovra"},
                          {"user", "postgres"},
                          {"password", TestInstance::get().superuserPassword}});
  return connection.exec(sql, params);
}

std::unique_ptr<RealtimeSocket> RealtimeSocket::open(const std::string& version) {
  std::string url = TestInstance::get().url +
                    "/realtime/v1/websocket?apikey=" + TestInstance::get().anonKey +
                    "&vsn=" + version;
  url.replace(0, 4, "ws");
  auto session = glib::GObjectPtr<SoupSession>::adopt(soup_session_new());
  auto message = glib::GObjectPtr<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
  struct Outcome {
    glib::GObjectPtr<SoupWebsocketConnection> connection;
    bool done = false;
  } outcome;
  soup_session_websocket_connect_async(
      session.get(), message.get(), nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        // A failed handshake gives null here and its error is not kept. `done` is set either way,
        // so a refusal ends the wait early.
        out->connection = glib::GObjectPtr<SoupWebsocketConnection>::adopt(
            soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr));
        out->done = true;
      },
      &outcome);
  async::testing::runUntil([&] { return outcome.done; }, std::chrono::seconds(10));
  if (!outcome.connection)
    return nullptr;
  return std::make_unique<RealtimeSocket>(std::move(outcome.connection));
}

RealtimeSocket::RealtimeSocket(glib::GObjectPtr<SoupWebsocketConnection> connection)
    : connection_(std::move(connection)) {
  // Both handlers receive `this` as a raw pointer, which is why the destructor disconnects them
  // and the class cannot be copied.
  g_signal_connect(connection_.get(), "message", G_CALLBACK(&RealtimeSocket::onMessage), this);
  g_signal_connect(connection_.get(), "closed", G_CALLBACK(&RealtimeSocket::onClosed), this);
}

RealtimeSocket::~RealtimeSocket() {
  // Disconnect before closing: the connection may still emit signals while it shuts down, and they
  // must not reach a destroyed object.
  g_signal_handlers_disconnect_by_data(connection_.get(), this);
  if (soup_websocket_connection_get_state(connection_.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(connection_.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  }
}

void RealtimeSocket::onMessage(SoupWebsocketConnection*, int, GBytes* message, void* self) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(message, &size));
  // Text that is not JSON is dropped without failing the test; a waitFor() meant for it simply
  // finds nothing.
  auto parsed = nlohmann::json::parse(std::string(data, size), nullptr, false);
  if (!parsed.is_discarded())
    static_cast<RealtimeSocket*>(self)->received_.push_back(parsed);
}

// Nothing resets the flag, so once the socket has closed, later waits see it too.
void RealtimeSocket::onClosed(SoupWebsocketConnection*, void* self) {
  static_cast<RealtimeSocket*>(self)->closed_ = true;
}

void RealtimeSocket::send(const nlohmann::json& message) {
  // The call takes a NUL-terminated string. dump() escapes control characters, so the text cannot
  // be cut short by a NUL inside it.
  soup_websocket_connection_send_text(connection_.get(), message.dump().c_str());
}

// Each check scans the queue from the oldest message and removes only the match. With A and B
// queued, waiting for B returns B and leaves A for a later call. The result is empty on timeout or
// when the socket closes without a match.
std::optional<nlohmann::json> RealtimeSocket::waitFor(
    const std::function<bool(const nlohmann::json&)>& matches, std::chrono::milliseconds limit) {
  std::optional<nlohmann::json> found;
  async::testing::runUntil(
      [&] {
        for (auto it = received_.begin(); it != received_.end(); ++it) {
          if (matches(*it)) {
            // Copy first: erase() destroys the element and makes `it` invalid.
            found = *it;
            received_.erase(it);
            return true;
          }
        }
        // Tested after the queue, so a message that arrived just before the close is still found.
        return closed_;
      },
      limit);
  return found;
}

bool RealtimeSocket::waitClosed(std::chrono::milliseconds limit) {
  return async::testing::runUntil([&] { return closed_; }, limit);
}

std::string uniqueEmail(const std::string& tag) {
  return tag + "." + randomHex(5) + "@test.kovra.test";
}

// Lays 32 hex digits out as 8-4-4-4-12. The digits at index 12 and 16 are left out and replaced by
// 4, the version, and 8, the variant; the other 30 stay random. For example,
// 0123456789abcdef0123456789abcdef gives 01234567-89ab-4def-8123-456789abcdef.
std::string newId() {
  const std::string hex = randomHex(16);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-4" + hex.substr(13, 3) + "-8" +
         hex.substr(17, 3) + "-" + hex.substr(20, 12);
}

}  // namespace kovra::localbackend::testing
