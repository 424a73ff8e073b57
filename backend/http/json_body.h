#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kovra::backend {

// The body as JSON, or nothing when it is empty or not JSON (truncated,
// HTML error pages and the like).
inline std::optional<nlohmann::json> parseJsonBody(std::string_view body) {
  if (body.empty())
    return std::nullopt;
  auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded())
    return std::nullopt;
  return parsed;
}

// A text member of an object, if it is one.
inline std::optional<std::string> textMember(const nlohmann::json& object, const char* key) {
  if (!object.is_object())
    return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string())
    return std::nullopt;
  return found->get<std::string>();
}

}  // namespace kovra::backend
