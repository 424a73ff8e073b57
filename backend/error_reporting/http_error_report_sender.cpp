/*
 * Posts the event as a JSON body and turns a status outside 200 to 299 into an exception, a
 * redirect such as 302 included; whatever the transport throws passes through to the caller.
 */
#include "backend/error_reporting/http_error_report_sender.h"

#include <stdexcept>

namespace kovra::backend {

async::Task<void> HttpErrorReportSender::send(std::string address, nlohmann::json event) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(address);
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = event.dump();
  const HttpResponse response = co_await http_->send(std::move(request));
  if (response.status < 200 || response.status >= 300) {
    // The reporter logs this text, so it gives the status and leaves out the address.
    throw std::runtime_error("error report refused with status " + std::to_string(response.status));
  }
}

}  // namespace kovra::backend
