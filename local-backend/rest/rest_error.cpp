/*
 * Turns a SQLSTATE into an HTTP status and wraps database errors into the JSON answer. The status
 * is chosen from the most specific rule to the least: a status spelled in the code, then whole
 * codes, then two-character classes, then 400. restErrorFromDb joins both steps and passes the
 * code on unchanged.
 */
#include "local-backend/rest/rest_error.h"

#include <cctype>

namespace kovra::localbackend {
int httpStatusForSqlstate(std::string_view code, bool authenticated) {
  if (code.size() == 5 && code.starts_with("PT") &&
      std::isdigit(static_cast<unsigned char>(code[2])) &&
      std::isdigit(static_cast<unsigned char>(code[3])) &&
      std::isdigit(static_cast<unsigned char>(code[4]))) {
    // Three digits were checked, so the conversion cannot throw; "PT429" gives 429, while "PTabc"
    // falls through to the final 400.
    return std::stoi(std::string(code.substr(2)));
  }
  if (code == "42501")
    return authenticated ? 403 : 401;
  if (code == "23503" || code == "23505")
    return 409;
  if (code == "25006")
    return 405;
  if (code == "P0001")
    return 400;
  if (code == "42883" || code == "42P01")
    return 404;
  // Whole codes have to be tested before the classes: 53400 answers 500 here, though its class 53
  // would give 503.
  if (code == "42P17" || code == "53400")
    return 500;
  struct Prefix {
    std::string_view prefix;
    int status;
  };
  static constexpr Prefix kPrefixes[] = {
      {"08", 503}, {"09", 500}, {"0L", 403}, {"0P", 403}, {"25", 500}, {"28", 403}, {"2D", 500},
      {"38", 500}, {"39", 500}, {"3B", 500}, {"40", 500}, {"53", 503}, {"54", 500}, {"55", 500},
      {"57", 500}, {"58", 500}, {"F0", 500}, {"HV", 500}, {"P0", 500}, {"XX", 500}};
  for (const auto& [prefix, status] : kPrefixes) {
    if (code.starts_with(prefix))
      return status;
  }
  return 400;
}

HttpResponse restError(int status, std::string code, std::string message,
                       std::optional<std::string> details, std::optional<std::string> hint) {
  // Details and hint start as null so that the body has all four keys even without them.
  nlohmann::json body = {{"code", std::move(code)},
                         {"message", std::move(message)},
                         {"details", nullptr},
                         {"hint", nullptr}};
  if (details)
    body["details"] = *details;
  if (hint)
    body["hint"] = *hint;
  return HttpResponse::json(status, body);
}

HttpResponse restErrorFromDb(const DbErrorFields& error, bool authenticated) {
  return restError(httpStatusForSqlstate(error.code, authenticated), error.code, error.message,
                   error.details, error.hint);
}

}  // namespace kovra::localbackend
