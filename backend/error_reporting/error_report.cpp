/*
 * Takes a caught exception apart into the fields of a report, after thrownValueOf has sorted it
 * into a backend error or something else. Nothing is redacted here; that happens when the event is
 * built.
 */
#include "backend/error_reporting/error_report.h"

#include "backend/errors/thrown_value.h"

namespace kovra::backend {

ErrorReport errorReportOf(const std::exception_ptr& failure) {
  ErrorReport report;
  const ThrownValue thrown = thrownValueOf(failure);
  if (const auto* error = std::get_if<ErrorObject>(&thrown)) {
    report.errorType = error->name.empty() ? "Error" : error->name;
    report.message = error->message.value_or("");
    // Only details that are set become keys, so an error without them leaves extra an empty
    // object.
    if (error->code)
      report.extra["code"] = *error->code;
    if (error->status)
      report.extra["status"] = *error->status;
    if (error->details)
      report.extra["details"] = *error->details;
    if (error->hint)
      report.extra["hint"] = *error->hint;
  } else {
    report.errorType = "Error";
    report.message = describe(thrown);
  }
  return report;
}

}  // namespace kovra::backend
