#pragma once

// Where error reports go. The address is a build setting (the CMake cache variable
// KOVRA_ERROR_REPORT_URL, empty by default); in a development build the environment variable of
// the same name replaces it at run time. An empty address turns reporting off.

#include <optional>
#include <string>
#include <string_view>

namespace kovra::backend {

inline constexpr const char* kErrorReportAddressVariable = "KOVRA_ERROR_REPORT_URL";

// The address this build was configured with.
std::string_view builtErrorReportAddress();

// In a development build, the environment's value when the variable is set, even to empty text
// (which turns reporting off for that run), else the built one; a release build always takes the
// built one. Trimmed.
std::string chooseErrorReportAddress(std::string_view built,
                                     std::optional<std::string_view> fromEnvironment,
                                     bool developmentBuild);

// The address in force for this process.
std::string errorReportAddress();

}  // namespace kovra::backend
