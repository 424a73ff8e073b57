#pragma once

// Runs REST queries and remote procedures as the signed-in user (or
// anonymously), returning the answer's JSON or its error object with the
// SQLSTATE or REST code, message, details, hint and HTTP status.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "backend/backend_result.h"
#include "backend/http/http_transport.h"
#include "backend/rest/rest_query.h"
#include "backend/settings/backend_settings.h"
#include "src/lib/async/task.h"

namespace kovra::backend {

// Supplies the bearer of the next request (a fresh access token or the anon key).
using BearerSource = std::function<async::Task<std::string>()>;

class RestClient {
 public:
  RestClient(HttpTransport& http, BackendSettings settings, BearerSource bearer);

  // Single reads answer with one object or the error PGRST116; zero-or-one
  // reads answer with an object or null.
  async::Task<Result<nlohmann::json>> execute(RestQuery query);
  // Calls a procedure with named arguments.
  async::Task<Result<nlohmann::json>> rpc(std::string function, nlohmann::json args);

 private:
  async::Task<Result<nlohmann::json>> send(HttpRequest request);

  HttpTransport& http_;
  BackendSettings settings_;
  BearerSource bearer_;
};

// An answer's error body as an error object (PostgREST shape, or the text).
ErrorObject restErrorFrom(int status, const std::string& body);

}  // namespace kovra::backend
