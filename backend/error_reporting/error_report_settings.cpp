#include "backend/error_reporting/error_report_settings.h"

#include <cstdlib>

#ifndef KOVRA_ERROR_REPORT_URL
#error "KOVRA_ERROR_REPORT_URL comes from the build setting of the same name"
#endif

namespace kovra::backend {

namespace {

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

}  // namespace

std::string_view builtErrorReportAddress() {
  return KOVRA_ERROR_REPORT_URL;
}

std::string chooseErrorReportAddress(std::string_view built,
                                     std::optional<std::string_view> fromEnvironment) {
  return std::string(trimmed(fromEnvironment.value_or(built)));
}

std::string errorReportAddress() {
  const char* fromEnvironment = std::getenv(kErrorReportAddressVariable);
  return chooseErrorReportAddress(
      builtErrorReportAddress(),
      fromEnvironment ? std::optional<std::string_view>(fromEnvironment) : std::nullopt);
}

}  // namespace kovra::backend
