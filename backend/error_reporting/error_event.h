#pragma once

// A report as the error-reporting service takes it: a JSON event in the shape of Sentry's store
// format (event_id, timestamp, level, environment, release, tags, user, message or exception,
// request, breadcrumbs, extra), every variable part redacted.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "backend/error_reporting/error_report.h"
#include "base/async/scheduler.h"

namespace kovra::backend {

inline constexpr std::string_view kErrorReportEnvironment = "production";
inline constexpr std::string_view kErrorReportRelease = "kovra-desktop@0.1.3";
inline constexpr std::string_view kErrorReportAppTag = "kovra";
inline constexpr std::string_view kErrorReportPlatformTag = "desktop";

// Something that happened before the failure, for context.
struct Breadcrumb {
  async::TimeMs time{};
  std::string category{};
  std::string message{};
};

struct ErrorEventContext {
  std::string eventId{};  // 32 hexadecimal digits
  async::TimeMs time{};
  nlohmann::json user = nullptr;  // any user object; only its id is sent
  std::vector<Breadcrumb> breadcrumbs{};
};

nlohmann::json buildErrorEvent(const ErrorReport& report, const ErrorEventContext& context);

// "2023-11-14T22:13:20.123Z"
std::string isoTimestamp(async::TimeMs time);

}  // namespace kovra::backend
