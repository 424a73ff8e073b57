#pragma once

// Invokes server functions (/functions/v1). A non-2xx answer is an error that
// keeps its HTTP status, JSON body and Retry-After header for the caller.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/backend_result.h"
#include "backend/errors/thrown_value.h"
#include "backend/http/authorized_requests.h"
#include "backend/settings/backend_settings.h"

namespace kovra::backend {

struct FunctionError {
  ErrorObject error;
  // Present when the function answered (FunctionsHttpError); absent when no answer came.
  std::optional<int> status;
  std::optional<nlohmann::json> body;
  std::optional<std::string> retryAfter;
};

using FunctionResult = Result<nlohmann::json, FunctionError>;

class FunctionsClient {
 public:
  FunctionsClient(HttpTransport& http, BackendSettings settings, BearerSource bearer);

  async::Task<FunctionResult> invoke(std::string name, nlohmann::json body);

 private:
  AuthorizedRequests requests_;
};

}  // namespace kovra::backend
