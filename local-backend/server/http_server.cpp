/*
 * Bridges libsoup's C callbacks to the handlers given in Routes. For an ordinary request, onEarly
 * attaches a BodyBuffer to the message once the headers are in, appendChunk fills it as data
 * arrives, and onRequest takes the bytes, runs the handler and answers through respond, at once or
 * from a timer. For the socket path, onSocketRequest runs the gate first and onSocket passes on
 * the connection after the handshake. The callbacks are static and receive the HttpServer as their
 * user data.
 */
#include "local-backend/server/http_server.h"

#include <libsoup/soup.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "base/log/log.h"
#include "local-backend/http/soup_headers.h"

namespace kovra::localbackend {
namespace {

// Ties together onEarly, which stores the buffer under this key, and appendChunk and onRequest,
// which look it up.
constexpr const char* kBodyKey = "kovra-body";

// The request body as read so far, kept on the message instead of libsoup's
// own buffer so that an oversized upload is dropped as it arrives.
struct BodyBuffer {
  std::string bytes;
  // Stays set once the limit is passed, so later chunks are skipped and onRequest can tell a
  // dropped body from an empty one.
  bool overflowed = false;
  // Copied from the server, because the chunk callback is connected without a pointer to it.
  std::size_t limit = 0;
};

void appendChunk(SoupServerMessage* message, GBytes* chunk, gpointer) {
  auto* buffer = static_cast<BodyBuffer*>(g_object_get_data(G_OBJECT(message), kBodyKey));
  if (!buffer || buffer->overflowed)
    return;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
  // With a limit of 10 and 6 bytes held, a chunk of 4 is kept, since exactly 10 is allowed, while
  // a chunk of 5 discards everything.
  if (buffer->bytes.size() + size > buffer->limit) {
    buffer->overflowed = true;
    buffer->bytes.clear();
    // clear() alone would keep the capacity allocated for as long as the message lives.
    buffer->bytes.shrink_to_fit();
    return;
  }
  buffer->bytes.append(data, size);
}

// Destroy notify for objects handed to GLib as plain pointers.
template <class T>
void destroyOwned(gpointer object) {
  // GLib only has a void pointer; casting back to T lets the right destructor run.
  std::unique_ptr<T> owned(static_cast<T*>(object));
}

// Shared by the declared-length check in onEarly and the overflow branch in onRequest. The
// Connection header ends the connection instead of keeping it for another request.
HttpResponse tooLarge(std::size_t limit) {
  HttpResponse response = HttpResponse::json(
      413, {{"code", "413"},
            {"message", "Request body is larger than " + std::to_string(limit) + " bytes"},
            {"details", nullptr},
            {"hint", nullptr}});
  return response.withHeader("Connection", "close");
}

void applyResponse(SoupServerMessage* message, const HttpResponse& response) {
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : response.headers) {
    // Appending keeps repeated names as separate headers, where replacing would leave only the
    // last.
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // Set after the loop, so it overrides any value the handler supplied and the header appears
  // once.
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", "*");
  // libsoup knows no phrase for 429.
  soup_server_message_set_status(message, static_cast<guint>(response.status),
                                 response.status == 429 ? "Too Many Requests" : nullptr);
  // An empty content type means no body is sent, even if response.body holds something.
  if (!response.contentType.empty()) {
    // The response object may be gone before libsoup writes it out, hence the copy.
    soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY,
                                     response.body.data(), response.body.size());
  }
}

// Holds its own reference to the message, so the message outlives the callback that paused it.
struct DelayedAnswer {
  glib::GObjectPtr<SoupServerMessage> message;
  HttpResponse response;
};

// The answer must be complete before the message is unpaused, as that lets libsoup send it.
// Removing the source makes the timer fire once and triggers the destroy notify that frees the
// DelayedAnswer.
gboolean sendDelayed(gpointer data) {
  auto* answer = static_cast<DelayedAnswer*>(data);
  applyResponse(answer->message.get(), answer->response);
  soup_server_message_unpause(answer->message.get());
  return G_SOURCE_REMOVE;
}

}  // namespace

HttpRequest requestOf(SoupServerMessage* message, std::string body) {
  HttpRequest request;
  request.method = soup_server_message_get_method(message);
  GUri* uri = soup_server_message_get_uri(message);
  request.path = percentDecode(g_uri_get_path(uri), false);
  // GLib returns null when the URI has no query; the request then keeps its default, empty query.
  if (const char* query = g_uri_get_query(uri))
    request.query = parseQueryString(query);
  for (auto& [key, value] : lowerCasedHeaders(soup_server_message_get_request_headers(message))) {
    // A repeated header is folded into one value: "a" followed by "b" under the same name becomes
    // "a, b".
    auto [entry, inserted] = request.headers.emplace(key, value);
    if (!inserted)
      entry->second += ", " + value;
  }
  request.body = std::move(body);
  return request;
}

HttpServer::HttpServer(Routes routes, std::size_t maxBodyBytes)
    : routes_(std::move(routes)),
      maxBodyBytes_(maxBodyBytes),
      server_(glib::GObjectPtr<SoupServer>::adopt(static_cast<SoupServer*>(
          g_object_new(SOUP_TYPE_SERVER, "server-header", "kovra-local-backend", nullptr)))) {
  // The callbacks keep a raw pointer to this object, so it must stay at the same address while the
  // server can call them.
  soup_server_add_early_handler(server_.get(), nullptr,
                                reinterpret_cast<SoupServerCallback>(&HttpServer::onEarly), this,
                                nullptr);
  soup_server_add_handler(server_.get(), nullptr,
                          reinterpret_cast<SoupServerCallback>(&HttpServer::onRequest), this,
                          nullptr);
  // The same path gets a plain handler and a WebSocket handler. libsoup calls the plain one first
  // and upgrades only if that one set no status.
  soup_server_add_handler(server_.get(), routes_.socketPath.c_str(),
                          reinterpret_cast<SoupServerCallback>(&HttpServer::onSocketRequest), this,
                          nullptr);
  soup_server_add_websocket_handler(
      server_.get(), routes_.socketPath.c_str(), nullptr, nullptr,
      reinterpret_cast<SoupServerWebsocketCallback>(&HttpServer::onSocket), this, nullptr);
}

HttpServer::~HttpServer() {
  // Stops the server before the members its callbacks use are destroyed.
  soup_server_disconnect(server_.get());
}

void HttpServer::listenOnLoopback(int port) {
  glib::ErrorOut error;
  glib::GObjectPtr<GInetAddress> loopback =
      glib::GObjectPtr<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  glib::GObjectPtr<GSocketAddress> address = glib::GObjectPtr<GSocketAddress>::adopt(
      g_inet_socket_address_new(loopback.get(), static_cast<guint16>(port)));
  if (!soup_server_listen(server_.get(), address.get(), static_cast<SoupServerListenOptions>(0),
                          error.out())) {
    throw std::runtime_error("could not listen on 127.0.0.1:" + std::to_string(port) + ": " +
                             (error ? error.message() : "unknown error"));
  }
}

void HttpServer::onEarly(SoupServer*, SoupServerMessage* message, const char*, void*,
                         void* server) {
  auto* self = static_cast<HttpServer*>(server);
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const goffset declared = soup_message_headers_get_content_length(headers);
  // The sign test comes first because a negative length would turn into a huge unsigned number. A
  // request without a declared length, such as a chunked upload, passes here and is counted in
  // appendChunk instead.
  if (declared > 0 && static_cast<std::size_t>(declared) > self->maxBodyBytes_) {
    soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
    // Setting a status this early keeps onRequest from running for the message.
    applyResponse(message, tooLarge(self->maxBodyBytes_));
    return;
  }
  auto buffer = std::make_unique<BodyBuffer>();
  buffer->limit = self->maxBodyBytes_;
  // Ownership passes to the message, which frees the buffer when it is finalized itself.
  g_object_set_data_full(G_OBJECT(message), kBodyKey, buffer.release(), &destroyOwned<BodyBuffer>);
  // Without this libsoup would collect the body as well, beyond the reach of the limit.
  soup_message_body_set_accumulate(soup_server_message_get_request_body(message), FALSE);
  g_signal_connect(message, "got-chunk", G_CALLBACK(&appendChunk), nullptr);
}

void HttpServer::onRequest(SoupServer*, SoupServerMessage* message, const char*, void*,
                           void* server) {
  auto* self = static_cast<HttpServer*>(server);
  auto* buffer = static_cast<BodyBuffer*>(g_object_get_data(G_OBJECT(message), kBodyKey));
  if (buffer && buffer->overflowed) {
    self->respond(message, tooLarge(self->maxBodyBytes_), 0);
    return;
  }
  HttpRequest request = requestOf(message, buffer ? std::move(buffer->bytes) : std::string());
  const auto started = std::chrono::steady_clock::now();
  HttpResponse response;
  // An exception must not unwind through libsoup's C frames. Its text goes to the log, while the
  // client gets a fixed message.
  try {
    response = self->routes_.handler(request);
  } catch (const std::exception& failure) {
    log::error(std::string("[local-backend] request failed: ") + failure.what());
    response =
        HttpResponse::json(500, {{"code", "XX000"},
                                 {"message", "The local backend failed to handle the request"},
                                 {"details", nullptr},
                                 {"hint", nullptr}});
  }
  if (request.path != "/_kovra/health") {
    // The handling time tells the server's share of a slow request from the wire's.
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    log::info("[local-backend] " + request.method + " " + request.path + " " +
              std::to_string(response.status) + " " + std::to_string(took.count()) + " ms " +
              std::to_string(response.body.size()) + " bytes");
  }
  // The delay is applied after the log line, so the logged time covers the handler only.
  self->respond(message, std::move(response), self->routes_.delay(request));
}

void HttpServer::onSocketRequest(SoupServer*, SoupServerMessage* message, const char*, void*,
                                 void* server) {
  auto* self = static_cast<HttpServer*>(server);
  try {
    // A refusal sets a status, which stops the upgrade; the catch branch below does the same with
    // a 500.
    if (auto refusal = self->routes_.socketGate(requestOf(message, ""))) {
      log::info("[local-backend] refused a realtime socket: " + std::to_string(refusal->status));
      applyResponse(message, *refusal);
    }
  } catch (const std::exception& failure) {
    log::error(std::string("[local-backend] realtime handshake failed: ") + failure.what());
    applyResponse(message, HttpResponse::json(500, {{"message", "The realtime handshake failed"}}));
  }
  // Leaving the status unset lets libsoup complete the WebSocket handshake.
}

void HttpServer::onSocket(SoupServer*, SoupServerMessage* message, const char*,
                          SoupWebsocketConnection* connection, void* server) {
  auto* self = static_cast<HttpServer*>(server);
  // The handshake is already complete, so no HTTP status can be sent any more and a failure is
  // only logged.
  try {
    self->routes_.socketAcceptor(connection, requestOf(message, ""));
  } catch (const std::exception& failure) {
    log::error(std::string("[local-backend] could not take a realtime socket: ") + failure.what());
  }
}

void HttpServer::respond(SoupServerMessage* message, HttpResponse response, int delayMilliseconds) {
  if (delayMilliseconds <= 0) {
    applyResponse(message, response);
    return;
  }
  // Pausing keeps libsoup from sending the still empty response when the callback returns.
  soup_server_message_pause(message);
  auto answer = std::make_unique<DelayedAnswer>(
      DelayedAnswer{glib::GObjectPtr<SoupServerMessage>::ref(message), std::move(response)});
  // The delay is positive here, so the cast keeps its value. The timer source owns the answer from
  // now on and frees it through destroyOwned.
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delayMilliseconds), &sendDelayed,
                     answer.release(), &destroyOwned<DelayedAnswer>);
}

}  // namespace kovra::localbackend
