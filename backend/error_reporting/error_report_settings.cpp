#include "backend/error_reporting/error_report_settings.h"

#include <cstdlib>

#include "src/lib/text/plain_text.h"

#ifndef KOVRA_ERROR_REPORT_URL
#error "KOVRA_ERROR_REPORT_URL comes from the build setting of the same name"
#endif

namespace kovra::backend {

std::string_view builtErrorReportAddress() {
  return KOVRA_ERROR_REPORT_URL;
}

std::string chooseErrorReportAddress(std::string_view built,
                                     std::optional<std::string_view> fromEnvironment) {
  return std::string(text::trimmed(fromEnvironment.value_or(built)));
}

std::string errorReportAddress() {
  const char* fromEnvironment = std::getenv(kErrorReportAddressVariable);
  return chooseErrorReportAddress(
      builtErrorReportAddress(),
      fromEnvironment ? std::optional<std::string_view>(fromEnvironment) : std::nullopt);
}

}  // namespace kovra::backend
