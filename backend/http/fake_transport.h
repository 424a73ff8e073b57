/*
 * Stands in for a real transport by matching each request against a list of routes that the test
 * fills. A match runs in steps: the optional wait, then either a TransportError or the route's
 * responder. Afterwards the test reads the public request log to check what was sent.
 */
#pragma once

// A scripted HttpTransport for tests: answers by method and path prefix, with
// an optional delay on the virtual clock, and a record of every request.

#include <functional>
#include <string>
#include <vector>

#include "backend/http/http_transport.h"
#include "base/async/timer.h"

namespace kovra::backend::testing {

class FakeTransport final : public HttpTransport {
 public:
  using Responder = std::function<HttpResponse(const HttpRequest&)>;

  struct Route {
    std::string method;
    std::string pathPrefix;  // after the origin, e.g. "/auth/v1/token"
    Responder respond;
    async::Milliseconds delay{0};
    // With this set, respond is null and is not called.
    bool noAnswer = false;  // throw TransportError
  };

  explicit FakeTransport(std::string origin) : origin_(std::move(origin)) {}

  void on(std::string method, std::string pathPrefix, Responder respond,
          async::Milliseconds delay = async::Milliseconds(0)) {
    routes_.push_back({std::move(method), std::move(pathPrefix), std::move(respond), delay, false});
  }
  void failWithoutAnswer(std::string method, std::string pathPrefix) {
    routes_.push_back({std::move(method), std::move(pathPrefix), nullptr, {}, true});
  }
  // The responder keeps its own copy of the answer and returns it anew for each match, so one
  // route can serve many requests.
  static Responder json(int status, std::string body, HttpHeaders headers = {}) {
    return [status, body = std::move(body), headers = std::move(headers)](const HttpRequest&) {
      return HttpResponse{status, headers, body};
    };
  }

  async::Task<HttpResponse> send(HttpRequest request) override {
    // Recorded before any route is tried, so requests that fail or match nothing are in the log
    // too.
    requests.push_back(request);
    // The url must begin with the origin; one shorter than it makes substr throw
    // std::out_of_range. The query stays in the path.
    const std::string path = request.url.substr(origin_.size());
    // Searched from the newest route back, so a test can override an earlier answer by adding a
    // route with the same prefix.
    for (auto route = routes_.rbegin(); route != routes_.rend(); ++route) {
      if (route->method != request.method || !path.starts_with(route->pathPrefix))
        continue;
      if (route->delay.count() > 0)
        co_await async::sleep(route->delay);
      if (route->noAnswer)
        throw TransportError("fetch failed: connection refused");
      co_return route->respond(request);
    }
    co_return HttpResponse{404, {}, R"({"message":"no route in the fake"})"};
  }

  // The Authorization header of a recorded request.
  static std::string bearerOf(const HttpRequest& request) {
    for (const auto& [name, value] : request.headers) {
      if (name == "Authorization")
        return value;
    }
    return "";
  }

  std::vector<HttpRequest> requests;

 private:
  std::string origin_;
  std::vector<Route> routes_;
};

}  // namespace kovra::backend::testing
