#pragma once

// Runs REST queries and remote procedures as the signed-in user (or
// anonymously), returning the answer's JSON or its error object with the
// SQLSTATE or REST code, message, details, hint and HTTP status.

#include <nlohmann/json.hpp>
#include <string>

#include "backend/backend_result.h"
#include "backend/http/authorized_requests.h"
#include "backend/rest/rest_query.h"
#include "backend/settings/backend_settings.h"
#include "base/async/task.h"

namespace kovra::backend {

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

  AuthorizedRequests requests_;
};

// An answer's error body as an error object (PostgREST shape, or the text).
ErrorObject restErrorFrom(int status, const std::string& body);

}  // namespace kovra::backend
