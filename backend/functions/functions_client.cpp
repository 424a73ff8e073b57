/*
 * Posts a JSON body to a named server function and sorts the outcome into three: no answer, an
 * answer outside 2xx, or a result. AuthorizedRequests adds the key and bearer headers and reports
 * transport failures as values.
 */
#include "backend/functions/functions_client.h"

#include "backend/backend_result.h"
#include "backend/http/json_body.h"
#include "backend/http/url_encoding.h"

namespace kovra::backend {

// The transport is kept by reference further down, so it must outlive this client.
FunctionsClient::FunctionsClient(HttpTransport& http, BackendSettings settings, BearerSource bearer)
    : requests_(http, std::move(settings), std::move(bearer)) {}

async::Task<FunctionResult> FunctionsClient::invoke(std::string name, nlohmann::json body) {
  HttpRequest request;
  request.method = "POST";
  request.url = requests_.settings().url + "/functions/v1/" + percentEncode(name);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body.dump();

  const Delivery sent = co_await requests_.send(std::move(request));
  // Checked before the response is read, because without an answer it is empty and has no status
  // to judge.
  if (sent.transportFailure) {
    co_return FunctionResult::failure(FunctionError{
        errorWithMessage("Failed to send a request to the Edge Function: " + *sent.transportFailure,
                         "FunctionsFetchError"),
        std::nullopt, std::nullopt, std::nullopt});
  }
  const HttpResponse& response = sent.response;
  // Parsed before the status check because both the error and the success use it.
  auto json = parseJsonBody(response.body);
  if (response.status < 200 || response.status >= 300) {
    auto error =
        errorWithMessage("Edge Function returned a non-2xx status code", "FunctionsHttpError");
    error.status = response.status;
    co_return FunctionResult{std::nullopt,
                             FunctionError{std::move(error), response.status, std::move(json),
                                           response.header("Retry-After")}};
  }
  // A 2xx body that yields no JSON is still a success, handed over as a JSON string.
  co_return FunctionResult{json ? std::move(json) : nlohmann::json(response.body), std::nullopt};
}

}  // namespace kovra::backend
