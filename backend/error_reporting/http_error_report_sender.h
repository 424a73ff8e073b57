#pragma once

// Sends error reports as JSON over the backend client's HTTP transport.

#include <memory>

#include "backend/error_reporting/error_report_sender.h"
#include "backend/http/http_transport.h"

namespace kovra::backend {

class HttpErrorReportSender final : public ErrorReportSender {
 public:
  explicit HttpErrorReportSender(std::unique_ptr<HttpTransport> http) : http_(std::move(http)) {}

  // Throws when the report got no answer or was refused.
  async::Task<void> send(std::string address, nlohmann::json event) override;

 private:
  std::unique_ptr<HttpTransport> http_;
};

}  // namespace kovra::backend
