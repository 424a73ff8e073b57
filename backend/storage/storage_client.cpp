/*
 * Builds Storage requests for uploading and deleting objects, and public addresses for reading
 * them. Upload and remove each fill in a request and pass it to one shared sender, which turns the
 * delivery into a result with Storage error names. Bucket names and object paths are
 * percent-encoded wherever they enter a URL. The coroutines use the client's own requests_, so the
 * client must outlive their tasks.
 */
#include "backend/storage/storage_client.h"

#include "backend/http/json_body.h"
#include "backend/http/url_encoding.h"
#include "backend/rest/rest_client.h"

namespace kovra::backend {

std::string encodeObjectPath(const std::string& path) {
  std::string encoded;
  std::size_t start = 0;
  // The bound includes path.size() so that a trailing slash still gives a last, empty segment:
  // "a/" stays "a/". An empty path runs once and gives an empty string.
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string::npos ? path.size() : slash;
    // The test on start keeps a leading slash: for "/a" the first segment is empty, so encoded is
    // still empty when the second begins at 1.
    if (!encoded.empty() || start > 0)
      encoded += '/';
    encoded += percentEncode(std::string_view(path).substr(start, end - start));
    if (slash == std::string::npos)
      break;
    start = slash + 1;
  }
  return encoded;
}

StorageClient::StorageClient(HttpTransport& http, BackendSettings settings, BearerSource bearer)
    : requests_(http, std::move(settings), std::move(bearer)) {}

namespace {

async::Task<Result<nlohmann::json>> sendStorage(AuthorizedRequests& requests, HttpRequest request) {
  const Delivery sent = co_await requests.send(std::move(request));
  // This comes before the status check because a failed transport brought no answer whose status
  // could be judged.
  if (sent.transportFailure) {
    co_return Result<nlohmann::json>::failure(
        errorWithMessage(*sent.transportFailure, "StorageUnknownError"));
  }
  const HttpResponse& response = sent.response;
  if (response.status < 200 || response.status >= 300) {
    auto error = restErrorFrom(response.status, response.body);
    error.name = "StorageApiError";
    co_return Result<nlohmann::json>::failure(std::move(error));
  }
  // A 2xx answer whose body yields no JSON still counts as success, with null as its data.
  co_return Result<nlohmann::json>::success(parseJsonBody(response.body).value_or(nullptr));
}

}  // namespace

async::Task<Result<nlohmann::json>> StorageClient::upload(std::string bucket, std::string path,
                                                          std::string bytes,
                                                          std::string contentType, bool upsert) {
  HttpRequest request;
  request.method = "POST";
  request.url = requests_.settings().url + "/storage/v1/object/" + percentEncode(bucket) + "/" +
                encodeObjectPath(path);
  request.headers = {{"Content-Type", contentType},
                     {"x-upsert", upsert ? "true" : "false"},
                     {"cache-control", "max-age=3600"}};
  request.body = std::move(bytes);
  co_return co_await sendStorage(requests_, std::move(request));
}

async::Task<Result<nlohmann::json>> StorageClient::remove(std::string bucket,
                                                          std::vector<std::string> paths) {
  HttpRequest request;
  request.method = "DELETE";
  request.url = requests_.settings().url + "/storage/v1/object/" + percentEncode(bucket);
  request.headers.emplace_back("Content-Type", "application/json");
  nlohmann::json body;
  // The paths travel as JSON strings here, so they are not percent-encoded as they are in URLs.
  body["prefixes"] = paths;
  request.body = body.dump();
  co_return co_await sendStorage(requests_, std::move(request));
}

std::string StorageClient::publicUrl(const std::string& bucket, const std::string& path) const {
  // This only composes text; no request checks that the object exists.
  return requests_.settings().url + "/storage/v1/object/public/" + percentEncode(bucket) + "/" +
         encodeObjectPath(path);
}

}  // namespace kovra::backend
