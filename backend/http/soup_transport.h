#pragma once

// HttpTransport over a libsoup 3 session on the GLib main context.

#include <chrono>
#include <memory>

#include "backend/http/http_transport.h"

namespace kovra::backend {

class SoupTransport final : public HttpTransport {
 public:
  // Requests that get no answer within `timeout` fail with TransportError.
  explicit SoupTransport(std::chrono::seconds timeout = std::chrono::seconds(60));
  ~SoupTransport() override;
  SoupTransport(const SoupTransport&) = delete;
  SoupTransport& operator=(const SoupTransport&) = delete;

  async::Task<HttpResponse> send(HttpRequest request) override;

  // The underlying SoupSession, for WebSocket connections on the same session.
  void* session() const;

 private:
  struct Session;
  std::unique_ptr<Session> session_;
};

}  // namespace kovra::backend
