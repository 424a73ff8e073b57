#pragma once

// A transport that passes requests to a real one and can, at the n-th request
// of a cycle, drop the connection before sending, lose the answer after the
// server acted on the request, or never answer. A watcher hears every request
// as it goes out (to edit the mirror or cut the application meanwhile).

#include <functional>

#include "backend/http/http_transport.h"
#include "base/async/promise.h"

namespace kovra::soak {

enum class ClientFault { None, DropBeforeSend, AnswerLost, Hang };

class FaultyTransport final : public backend::HttpTransport {
 public:
  using Watcher = std::function<void(const backend::HttpRequest&, int sent)>;

  explicit FaultyTransport(backend::HttpTransport& inner) : inner_(inner) {}

  // From now on: `fault` strikes the request numbered `at` (1 is the next one).
  void arm(ClientFault fault, int at) {
    fault_ = fault;
    strikeAt_ = sent_ + at;
  }
  void disarm() { fault_ = ClientFault::None; }
  void watch(Watcher watcher) { watcher_ = std::move(watcher); }
  int sent() const { return sent_; }

  async::Task<backend::HttpResponse> send(backend::HttpRequest request) override {
    const int number = ++sent_;
    const ClientFault fault = number == strikeAt_ ? fault_ : ClientFault::None;
    if (watcher_)
      watcher_(request, number);
    if (fault == ClientFault::DropBeforeSend)
      throw backend::TransportError("fetch failed: connection dropped before sending");
    if (fault == ClientFault::Hang) {
      const async::Promise<backend::HttpResponse> never;
      co_return co_await never;
    }
    backend::HttpResponse response = co_await inner_.send(std::move(request));
    if (fault == ClientFault::AnswerLost)
      throw backend::TransportError("fetch failed: connection dropped before the answer");
    co_return response;
  }

 private:
  backend::HttpTransport& inner_;
  Watcher watcher_;
  ClientFault fault_ = ClientFault::None;
  int strikeAt_ = 0;
  int sent_ = 0;
};

}  // namespace kovra::soak
