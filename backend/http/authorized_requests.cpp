/*
 * Adds credentials to a request and sends it, turning a transport exception into a value.
 */
#include "backend/http/authorized_requests.h"

#include <utility>

namespace kovra::backend {

// Headers are appended, not replaced, so authorizing the same request twice would duplicate them.
void authorize(HttpRequest& request, const BackendSettings& settings, const std::string& bearer) {
  request.headers.emplace_back("apikey", settings.anonKey);
  request.headers.emplace_back("Authorization", "Bearer " + bearer);
}

async::Task<Delivery> deliver(HttpTransport& http, HttpRequest request) {
  Delivery delivery;
  // Only TransportError is turned into a value; other exceptions reach the awaiting caller.
  try {
    delivery.response = co_await http.send(std::move(request));
  } catch (const TransportError& e) {
    delivery.transportFailure = e.what();
  }
  co_return delivery;
}

AuthorizedRequests::AuthorizedRequests(HttpTransport& http, BackendSettings settings,
                                       BearerSource bearer)
    : http_(http), settings_(std::move(settings)), bearer_(std::move(bearer)) {}

async::Task<Delivery> AuthorizedRequests::send(HttpRequest request) {
  // The bearer is asked for on each send, so a renewed token is picked up without rebuilding the
  // client.
  const std::string bearer = co_await bearer_();
  authorize(request, settings_, bearer);
  co_return co_await deliver(http_, std::move(request));
}

}  // namespace kovra::backend
