#pragma once

// Reading rows as the backend sends them. A row lacking a field the mirror
// cannot do without is refused with MalformedRow, naming the field.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/async/scheduler.h"

namespace kovra::sync_service {

class MalformedRow : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A required text member.
std::string requireText(const nlohmann::json& row, const char* key);
// A required whole number (one that fits 64 bits).
std::int64_t requireInteger(const nlohmann::json& row, const char* key);
// A required ISO 8601 time.
async::TimeMs requireTime(const nlohmann::json& row, const char* key);

// Optional members: null, absent or of another type read as nothing; numbers
// given for text columns are kept as their text.
std::optional<std::string> optionalText(const nlohmann::json& row, const char* key);
std::optional<std::int64_t> optionalInteger(const nlohmann::json& row, const char* key);
std::optional<async::TimeMs> optionalTime(const nlohmann::json& row, const char* key);
std::optional<bool> optionalBool(const nlohmann::json& row, const char* key);

}  // namespace kovra::sync_service
