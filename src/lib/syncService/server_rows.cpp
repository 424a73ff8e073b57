#include "src/lib/syncService/server_rows.h"

#include <cmath>

#include "src/lib/time/iso8601.h"

namespace kovra::sync_service {
namespace {

const nlohmann::json* member(const nlohmann::json& row, const char* key) {
  if (!row.is_object())
    return nullptr;
  const auto found = row.find(key);
  return found == row.end() || found->is_null() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> optionalText(const nlohmann::json& row, const char* key) {
  const auto* value = member(row, key);
  if (!value)
    return std::nullopt;
  if (value->is_string())
    return value->get<std::string>();
  if (value->is_number())
    return value->dump();
  return std::nullopt;
}

std::optional<std::int64_t> optionalInteger(const nlohmann::json& row, const char* key) {
  const auto* value = member(row, key);
  if (!value || !value->is_number())
    return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number) || std::floor(number) != number)
    return std::nullopt;
  return value->is_number_integer() ? value->get<std::int64_t>()
                                    : static_cast<std::int64_t>(number);
}

std::optional<async::TimeMs> optionalTime(const nlohmann::json& row, const char* key) {
  const auto* value = member(row, key);
  if (!value || !value->is_string())
    return std::nullopt;
  return timefmt::parseIso8601(value->get<std::string>());
}

std::optional<bool> optionalBool(const nlohmann::json& row, const char* key) {
  const auto* value = member(row, key);
  if (!value || !value->is_boolean())
    return std::nullopt;
  return value->get<bool>();
}

std::string requireText(const nlohmann::json& row, const char* key) {
  const auto* value = member(row, key);
  if (!value || !value->is_string())
    throw MalformedRow(std::string("missing text ") + key);
  return value->get<std::string>();
}

std::int64_t requireInteger(const nlohmann::json& row, const char* key) {
  auto value = optionalInteger(row, key);
  if (!value)
    throw MalformedRow(std::string("missing number ") + key);
  return *value;
}

async::TimeMs requireTime(const nlohmann::json& row, const char* key) {
  auto value = optionalTime(row, key);
  if (!value)
    throw MalformedRow(std::string("missing time ") + key);
  return *value;
}

}  // namespace kovra::sync_service
