#include "src/lib/syncService/server_rows.h"

#include <cmath>
#include <limits>

#include "base/time/iso8601.h"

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
  if (value->is_number_unsigned()) {
    const auto whole = value->get<std::uint64_t>();
    if (whole > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(whole);
  }
  if (value->is_number_integer())
    return value->get<std::int64_t>();
  // Doubles from -2^63 up to, not including, 2^63 fit.
  constexpr double kBeyond = 9223372036854775808.0;
  const double number = value->get<double>();
  if (!std::isfinite(number) || std::floor(number) != number || number >= kBeyond ||
      number < -kBeyond)
    return std::nullopt;
  return static_cast<std::int64_t>(number);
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
