#include "backend/functions/functions_client.h"

#include "backend/backend_result.h"
#include "backend/http/json_body.h"
#include "backend/http/url_encoding.h"

namespace kovra::backend {

FunctionsClient::FunctionsClient(HttpTransport& http, BackendSettings settings, BearerSource bearer)
    : http_(http), settings_(std::move(settings)), bearer_(std::move(bearer)) {}

async::Task<FunctionResult> FunctionsClient::invoke(std::string name, nlohmann::json body) {
  HttpRequest request;
  request.method = "POST";
  request.url = settings_.url + "/functions/v1/" + percentEncode(name);
  const std::string bearer = co_await bearer_();
  request.headers = {{"apikey", settings_.anonKey},
                     {"Authorization", "Bearer " + bearer},
                     {"Content-Type", "application/json"}};
  request.body = body.dump();

  HttpResponse response;
  std::optional<std::string> transportFailure;
  try {
    response = co_await http_.send(std::move(request));
  } catch (const TransportError& e) {
    transportFailure = e.what();
  }
  if (transportFailure) {
    co_return FunctionResult{
        std::nullopt,
        FunctionError{
            errorWithMessage("Failed to send a request to the Edge Function: " + *transportFailure,
                             "FunctionsFetchError"),
            std::nullopt, std::nullopt, std::nullopt}};
  }
  auto json = parseJsonBody(response.body);
  if (response.status < 200 || response.status >= 300) {
    auto error =
        errorWithMessage("Edge Function returned a non-2xx status code", "FunctionsHttpError");
    error.status = response.status;
    co_return FunctionResult{std::nullopt,
                             FunctionError{std::move(error), response.status, std::move(json),
                                           response.header("Retry-After")}};
  }
  co_return FunctionResult{json ? std::move(json) : nlohmann::json(response.body), std::nullopt};
}

}  // namespace kovra::backend
