#pragma once

// The transport of error reports. The reporter has already redacted the event; a sender only
// delivers it to `address` (the error-report setting) and fails by throwing.

#include <nlohmann/json.hpp>
#include <string>

#include "base/async/task.h"

namespace kovra::backend {

class ErrorReportSender {
 public:
  virtual ~ErrorReportSender() = default;
  virtual async::Task<void> send(std::string address, nlohmann::json event) = 0;
};

}  // namespace kovra::backend
