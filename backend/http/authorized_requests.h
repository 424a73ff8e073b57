#pragma once

// How the backend's service clients (auth, REST, storage, functions) send:
// every request carries the public key and a bearer token, and a transport
// failure comes back as a value for the client to turn into its own error.

#include <functional>
#include <optional>
#include <string>

#include "backend/http/http_transport.h"
#include "backend/settings/backend_settings.h"
#include "base/async/task.h"

namespace kovra::backend {

// Supplies the bearer of the next request (a fresh access token or the anon key).
using BearerSource = std::function<async::Task<std::string>()>;

struct Delivery {
  HttpResponse response;
  // Why no answer came (the response is then empty).
  std::optional<std::string> transportFailure;
};

// Adds the "apikey" and "Authorization" headers.
void authorize(HttpRequest& request, const BackendSettings& settings, const std::string& bearer);

// Sends `request` as it is; a TransportError becomes `transportFailure`.
async::Task<Delivery> deliver(HttpTransport& http, HttpRequest request);

// Sends as the signed-in user (or anonymously), whoever `bearer` names next.
class AuthorizedRequests {
 public:
  AuthorizedRequests(HttpTransport& http, BackendSettings settings, BearerSource bearer);

  const BackendSettings& settings() const { return settings_; }
  async::Task<Delivery> send(HttpRequest request);

 private:
  HttpTransport& http_;
  BackendSettings settings_;
  BearerSource bearer_;
};

}  // namespace kovra::backend
