/*
 * Turns a raw auth request into checked fields and builds the error answers. Callers parse with
 * objectBody first, pass its object to textField, and then normalise and check addresses with
 * lowerTrimmed and looksLikeEmail.
 */
#include "local-backend/auth/auth_fields.h"

#include <algorithm>
#include <cctype>

namespace kovra::localbackend {

HttpResponse authError(int status, std::string errorCode, std::string message) {
  HttpResponse response = HttpResponse::json(
      status, {{"code", status}, {"error_code", errorCode}, {"msg", std::move(message)}});
  // The body above holds its own copy of the code, so the string can be moved into the header
  // here.
  return response.withHeader("X-Sb-Error-Code", std::move(errorCode));
}

std::string lowerTrimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  std::string result(text.substr(first, last - first + 1));
  for (auto& c : result)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

bool looksLikeEmail(std::string_view email) {
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != email.npos)
    return false;
  const auto domain = email.substr(at + 1);
  const auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == domain.size())
    return false;
  return std::none_of(email.begin(), email.end(),
                      [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

std::variant<nlohmann::json, HttpResponse> objectBody(const HttpRequest& request) {
  if (request.body.empty())
    return nlohmann::json::object();
  // With exceptions turned off, a syntax error comes back as a discarded value, which is tested
  // next.
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    return authError(400, "bad_json", "Could not parse request body as JSON");
  }
  return body;
}

std::string textField(const nlohmann::json& body, const char* name) {
  const auto found = body.find(name);
  return (found != body.end() && found->is_string()) ? found->get<std::string>() : "";
}

}  // namespace kovra::localbackend
