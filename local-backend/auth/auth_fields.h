#pragma once

// What every auth endpoint reads from a request and how it refuses one.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "local-backend/http/http_types.h"

namespace kovra::localbackend {

// {"code", "error_code", "msg"} as the hosted auth service answers errors.
HttpResponse authError(int status, std::string errorCode, std::string message);

// An address as compared: trimmed and in lower case.
std::string lowerTrimmed(std::string_view text);
bool looksLikeEmail(std::string_view email);

// The request's JSON object (empty without a body), or the refusal of a body that is not one.
std::variant<nlohmann::json, HttpResponse> objectBody(const HttpRequest& request);
// A string member, or empty text when absent or not a string.
std::string textField(const nlohmann::json& body, const char* name);

}  // namespace kovra::localbackend
