/*
 * Settles the address from the build's macro, the environment and the kind of build. The choice is
 * a function of its arguments alone, so the rules for both kinds of build can be tested in either;
 * errorReportAddress feeds it the real values.
 */
#include "backend/error_reporting/error_report_settings.h"

#include <cstdlib>

#include "backend/settings/backend_settings.h"
#include "base/log/log.h"
#include "base/text/plain_text.h"

#ifndef KOVRA_ERROR_REPORT_URL
#error "KOVRA_ERROR_REPORT_URL comes from the build setting of the same name"
#endif

namespace kovra::backend {

std::string_view builtErrorReportAddress() {
  return KOVRA_ERROR_REPORT_URL;
}

std::string chooseErrorReportAddress(std::string_view built,
                                     std::optional<std::string_view> fromEnvironment,
                                     bool developmentBuild) {
  // Only an unset variable falls back to the built address; one set to empty text is a value and
  // wins.
  const std::string_view chosen = developmentBuild ? fromEnvironment.value_or(built) : built;
  return std::string(text::trimmed(chosen));
}

std::string errorReportAddress() {
  const char* fromEnvironment = std::getenv(kErrorReportAddressVariable);
  if (fromEnvironment && !developmentBuild())
    log::warn(std::string("[settings] ") + kErrorReportAddressVariable +
              " is ignored: this build reports errors only where it was built to");
  // getenv returns null for an unset variable, and a string_view must not be made from null.
  return chooseErrorReportAddress(
      builtErrorReportAddress(),
      fromEnvironment ? std::optional<std::string_view>(fromEnvironment) : std::nullopt,
      developmentBuild());
}

}  // namespace kovra::backend
