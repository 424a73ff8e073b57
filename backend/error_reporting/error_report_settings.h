#pragma once

// Where error reports go. The address is a build setting (the CMake cache variable
// KOVRA_ERROR_REPORT_URL, empty by default); for development the environment variable of the
// same name replaces it at run time. An empty address turns reporting off.

#include <optional>
#include <string>
#include <string_view>

namespace kovra::backend {

inline constexpr const char* kErrorReportAddressVariable = "KOVRA_ERROR_REPORT_URL";

// The address this build was configured with.
std::string_view builtErrorReportAddress();

// The environment's value when the variable is set, even to empty text (which turns reporting
// off for that run), else the built one; trimmed.
std::string chooseErrorReportAddress(std::string_view built,
                                     std::optional<std::string_view> fromEnvironment);

// The address in force for this process.
std::string errorReportAddress();

}  // namespace kovra::backend
