/*
 * Runs table queries and function calls against the REST interface under /rest/v1 and gives the
 * outcome as a Result. execute and rpc build the request and pass it to send, which sorts the
 * answer: none at all, an error status, an empty body, broken JSON or a value. execute then has
 * one more step for queries that allow zero or one row.
 */
#include "backend/rest/rest_client.h"

#include "backend/http/json_body.h"
#include "backend/http/url_encoding.h"

namespace kovra::backend {
namespace {

// Gives the error in the form PostgREST uses when a single object was asked for, so callers can
// handle both alike. Three rows give the details "The result contains 3 rows".
ErrorObject multipleOrNoRows(std::size_t rows) {
  ErrorObject error;
  error.code = "PGRST116";
  error.message = "JSON object requested, multiple (or no) rows returned";
  error.details = "The result contains " + std::to_string(rows) + " rows";
  error.status = 406;
  return error;
}

}  // namespace

ErrorObject restErrorFrom(int status, const std::string& body) {
  ErrorObject error;
  error.status = status;
  const auto json = parseJsonBody(body);
  if (json && json->is_object()) {
    error.code = textMember(*json, "code");
    error.message = textMember(*json, "message");
    error.details = textMember(*json, "details");
    error.hint = textMember(*json, "hint");
  }
  // For an HTML page or JSON without a text message, the raw body becomes the message. An empty
  // body with status 502 gives "Request failed with status 502".
  if (!error.message) {
    error.message = body.empty() ? "Request failed with status " + std::to_string(status) : body;
  }
  return error;
}

RestClient::RestClient(HttpTransport& http, BackendSettings settings, BearerSource bearer)
    : requests_(http, std::move(settings), std::move(bearer)) {}

async::Task<Result<nlohmann::json>> RestClient::send(HttpRequest request) {
  request.headers.emplace_back("Content-Type", "application/json");
  const Delivery sent = co_await requests_.send(std::move(request));
  if (sent.transportFailure) {
    // Network failures carry no code: callers retry them rather than count them.
    co_return Result<nlohmann::json>::failure(
        errorWithMessage(*sent.transportFailure, "TypeError"));
  }
  const HttpResponse& response = sent.response;
  if (response.status < 200 || response.status >= 300) {
    co_return Result<nlohmann::json>::failure(restErrorFrom(response.status, response.body));
  }
  // Handled before parsing, because parseJsonBody would read an empty body, such as that of a 204,
  // as no JSON and turn a success into a failure.
  if (response.body.empty())
    co_return Result<nlohmann::json>::success(nullptr);
  auto json = parseJsonBody(response.body);
  if (!json) {
    // The status is kept, so this error carries a 2xx status.
    auto error = errorWithMessage("The server answered with something that is not JSON");
    error.status = response.status;
    co_return Result<nlohmann::json>::failure(std::move(error));
  }
  co_return Result<nlohmann::json>::success(std::move(*json));
}

async::Task<Result<nlohmann::json>> RestClient::execute(RestQuery query) {
  HttpRequest request;
  request.url = requests_.settings().url + "/rest/v1" + query.pathAndQuery();
  switch (query.method()) {
    case RestQuery::Method::Select:
      request.method = "GET";
      break;
    // Both are posted; an upsert can differ only through the path, the body or the Prefer header
    // that the query supplies.
    case RestQuery::Method::Insert:
    case RestQuery::Method::Upsert:
      request.method = "POST";
      break;
    case RestQuery::Method::Update:
      request.method = "PATCH";
      break;
    case RestQuery::Method::Delete:
      request.method = "DELETE";
      break;
  }
  request.body = query.body();
  if (auto prefer = query.prefer())
    request.headers.emplace_back("Prefer", *prefer);
  // With the object type, PostgREST itself refuses any count but one row. MaybeSingle asks for a
  // plain list, so that zero rows do not come back as an error.
  request.headers.emplace_back("Accept", query.cardinality() == RestQuery::Cardinality::Single
                                             ? "application/vnd.pgrst.object+json"
                                             : "application/json");

  auto answer = co_await send(std::move(request));
  if (!answer.ok() || query.cardinality() != RestQuery::Cardinality::MaybeSingle)
    co_return answer;

  // Zero or one row: read as a list, then reduced here.
  const nlohmann::json& rows = *answer.data;
  // A success need not be a list: an empty body gives null, which is passed on as it is.
  if (!rows.is_array())
    co_return answer;
  // An empty list gives null, [{"id":1}] gives {"id":1}, and two or more rows give an error.
  if (rows.empty())
    co_return Result<nlohmann::json>::success(nullptr);
  if (rows.size() > 1)
    co_return Result<nlohmann::json>::failure(multipleOrNoRows(rows.size()));
  co_return Result<nlohmann::json>::success(rows[0]);
}

async::Task<Result<nlohmann::json>> RestClient::rpc(std::string function, nlohmann::json args) {
  HttpRequest request;
  request.method = "POST";
  // Encoded as one path segment: a slash in the name becomes %2F and cannot lead to another path.
  request.url = requests_.settings().url + "/rest/v1/rpc/" + percentEncode(function);
  // Null arguments are sent as {}, not as the text null.
  request.body = (args.is_null() ? nlohmann::json::object() : args).dump();
  request.headers.emplace_back("Accept", "application/json");
  co_return co_await send(std::move(request));
}

}  // namespace kovra::backend
