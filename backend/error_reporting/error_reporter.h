#pragma once

// Reports failures to the error-reporting service. Every report carries the environment, the
// release and the app and platform tags, the signed-in user's id (never more of the user), and
// the recent breadcrumbs; everything variable is redacted before the sender sees it.
//
// With an empty address reporting is off: nothing is built, kept, queued or sent. A report that
// cannot be delivered is logged and dropped, never retried. Main loop only.

#include <cstddef>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "backend/error_reporting/error_event.h"
#include "backend/error_reporting/error_report.h"
#include "backend/error_reporting/error_report_sender.h"
#include "base/async/task.h"

namespace kovra::backend {

class ErrorReporter {
 public:
  // Breadcrumbs kept for the next report; older ones are forgotten.
  static constexpr std::size_t kMaxBreadcrumbs = 50;

  // `address`: where reports go (errorReportAddress()); empty turns reporting off. The sender is
  // shared so that reports still in flight may outlive the reporter.
  ErrorReporter(std::string address, std::shared_ptr<ErrorReportSender> sender);
  ErrorReporter(const ErrorReporter&) = delete;
  ErrorReporter& operator=(const ErrorReporter&) = delete;

  bool enabled() const { return !address_.empty(); }

  // Follows the session: the signed-in user (any user object; only its id is kept), or null when
  // signed out.
  void setUser(const nlohmann::json& user);

  void addBreadcrumb(std::string category, std::string message);

  // Builds the event now (with the user and breadcrumbs of this moment) and completes once the
  // sender has delivered it. Never fails: a sender failure is logged as "[errors] error report
  // not sent: ...". Completes at once when reporting is off.
  [[nodiscard]] async::Task<void> report(ErrorReport report);

  // As report, without waiting for delivery.
  void capture(ErrorReport report);
  void captureException(const std::exception_ptr& failure);

  // The event a report would send now, redacted.
  nlohmann::json eventFor(const ErrorReport& report) const;

 private:
  std::string address_;
  std::shared_ptr<ErrorReportSender> sender_;
  nlohmann::json user_ = nullptr;
  std::deque<Breadcrumb> breadcrumbs_;
};

}  // namespace kovra::backend
