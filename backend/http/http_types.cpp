/*
 * Looks up a response header by linear search and copies out its value, so that "content-type"
 * finds "Content-Type".
 */
#include "backend/http/http_types.h"

#include <algorithm>
#include <cctype>

namespace kovra::backend {

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  const auto sameName = [name](const std::pair<std::string, std::string>& entry) {
    // This form compares lengths too, so a mere prefix does not match.
    return std::equal(entry.first.begin(), entry.first.end(), name.begin(), name.end(),
                      [](char a, char b) {
                        // std::tolower is undefined for negative char values, hence the cast.
                        return std::tolower(static_cast<unsigned char>(a)) ==
                               std::tolower(static_cast<unsigned char>(b));
                      });
  };
  const auto found = std::find_if(headers.begin(), headers.end(), sameName);
  if (found == headers.end())
    return std::nullopt;
  return found->second;
}

}  // namespace kovra::backend
