#pragma once

// A request as the services see it (already read in full) and the answer they
// build; the server turns both to and from libsoup messages.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovra::localbackend {

struct HttpRequest {
  std::string method;
  std::string path;                                        // decoded, without the query
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  std::map<std::string, std::string> headers;              // names in lower case
  std::string body;

  std::optional<std::string> header(std::string_view name) const;
  std::optional<std::string> queryValue(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType;
  std::string body;

  static HttpResponse json(int status, const nlohmann::json& body);
  static HttpResponse jsonText(int status, std::string body);
  static HttpResponse empty(int status);
  HttpResponse& withHeader(std::string name, std::string value);
};

// Splits "a=1&b=%20x" into decoded pairs; "+" reads as a blank, as in forms.
std::vector<std::pair<std::string, std::string>> parseQueryString(std::string_view query);

std::string percentDecode(std::string_view text, bool plusIsSpace);
std::string percentEncode(std::string_view text);

}  // namespace kovra::localbackend
