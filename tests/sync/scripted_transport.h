#pragma once

// A transport that passes requests to a real one unless a test's script says
// otherwise: answer with a made-up response, fail without an answer, or never
// answer at all.

#include <functional>
#include <optional>
#include <variant>

#include "backend/http/http_transport.h"
#include "base/async/promise.h"

namespace kovra::testing {

class ScriptedTransport final : public backend::HttpTransport {
 public:
  struct Pass {};
  struct NoAnswer {};  // the connection dropped
  struct Hang {};      // the request never comes back
  using Outcome = std::variant<Pass, NoAnswer, Hang, backend::HttpResponse>;
  using Script = std::function<Outcome(const backend::HttpRequest&)>;

  explicit ScriptedTransport(backend::HttpTransport& inner) : inner_(inner) {}

  void script(Script script) { script_ = std::move(script); }
  void passEverything() { script_ = nullptr; }

  async::Task<backend::HttpResponse> send(backend::HttpRequest request) override {
    const Outcome outcome = script_ ? script_(request) : Outcome(Pass{});
    if (std::holds_alternative<NoAnswer>(outcome)) {
      throw backend::TransportError("fetch failed: connection dropped by the test");
    }
    if (std::holds_alternative<Hang>(outcome)) {
      const async::Promise<backend::HttpResponse> never;
      co_return co_await never;
    }
    if (const auto* response = std::get_if<backend::HttpResponse>(&outcome))
      co_return *response;
    co_return co_await inner_.send(std::move(request));
  }

 private:
  backend::HttpTransport& inner_;
  Script script_;
};

}  // namespace kovra::testing
