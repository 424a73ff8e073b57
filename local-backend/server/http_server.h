#pragma once

// The HTTP side of the server on libsoup: reads each request in full (up to a
// size limit), hands it to one handler, and writes the answer, optionally held
// back for a while. One path is upgraded to WebSocket after a gate approves it.

#include <functional>
#include <optional>
#include <string>

#include "base/glib/glib_ptr.h"
#include "local-backend/http/http_types.h"

struct _SoupServer;
struct _SoupServerMessage;
struct _SoupWebsocketConnection;

namespace kovra::localbackend {

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;
  // Milliseconds to hold back the answer to a request.
  using DelayPolicy = std::function<int(const HttpRequest&)>;
  // A refusal for an upgrade request, or nothing to let it through.
  using SocketGate = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
  using SocketAcceptor = std::function<void(_SoupWebsocketConnection*, const HttpRequest&)>;

  struct Routes {
    Handler handler;
    DelayPolicy delay;
    std::string socketPath;
    SocketGate socketGate;
    SocketAcceptor socketAcceptor;
  };

  HttpServer(Routes routes, std::size_t maxBodyBytes);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1:`port`. Throws std::runtime_error when that fails.
  void listenOnLoopback(int port);

 private:
  static void onEarly(_SoupServer*, _SoupServerMessage* message, const char* path, void* query,
                      void* server);
  static void onRequest(_SoupServer*, _SoupServerMessage* message, const char* path, void* query,
                        void* server);
  static void onSocketRequest(_SoupServer*, _SoupServerMessage* message, const char* path,
                              void* query, void* server);
  static void onSocket(_SoupServer*, _SoupServerMessage* message, const char* path,
                       _SoupWebsocketConnection* connection, void* server);

  void respond(_SoupServerMessage* message, HttpResponse response, int delayMilliseconds);

  Routes routes_;
  std::size_t maxBodyBytes_;
  glib::GObjectPtr<_SoupServer> server_;
};

// A message's request as the handlers see it; the body comes from `body`.
HttpRequest requestOf(_SoupServerMessage* message, std::string body);

}  // namespace kovra::localbackend
