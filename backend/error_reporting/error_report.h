#pragma once

// One failure to report, before it is dressed as an event and redacted.

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kovra::backend {

struct ErrorReport {
  std::string message{};
  // The kind of failure ("AuthApiError", "Error"); none for a plain message.
  std::optional<std::string> errorType{};
  std::string level = "error";  // "fatal", "error", "warning" or "info"
  // The address the failure concerns, if any.
  std::optional<std::string> requestUrl{};
  // Further details (an error's code, status, hint); redacted like everything else.
  nlohmann::json extra = nlohmann::json::object();
};

// A caught failure as a report: a backend error with its name, code, status, details and hint;
// any other exception as an "Error" with its message.
ErrorReport errorReportOf(const std::exception_ptr& failure);

}  // namespace kovra::backend
