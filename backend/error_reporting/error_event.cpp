/*
 * Assembles the JSON event from a report and the context the reporter supplies. buildErrorEvent
 * writes the fixed fields first and then adds each optional part only when it has content, so a
 * missing key means there was nothing to say. Messages, breadcrumbs, the user and the extra
 * details pass through the redaction functions on the way in, while level and event id are copied
 * as they are.
 */
#include "backend/error_reporting/error_event.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "backend/error_reporting/redaction.h"

namespace kovra::backend {

std::string isoTimestamp(async::TimeMs time) {
  // Rounding down keeps the remainder within 0 to 999 even before 1970: -1 ms becomes second -1
  // plus 999 ms, written 1969-12-31T23:59:59.999Z.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto milliseconds = (time - seconds).count();
  const std::time_t whole = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm utc{};
  gmtime_r(&whole, &utc);
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(milliseconds));
  return text.data();
}

nlohmann::json buildErrorEvent(const ErrorReport& report, const ErrorEventContext& context) {
  nlohmann::json event = {
      {"event_id", context.eventId},
      {"timestamp", isoTimestamp(context.time)},
      {"platform", "native"},
      {"level", report.level},
      {"environment", kErrorReportEnvironment},
      {"release", kErrorReportRelease},
      {"tags", {{"app", kErrorReportAppTag}, {"platform", kErrorReportPlatformTag}}},
  };
  const std::string message = redactText(report.message);
  if (report.errorType) {
    // The array is spelled out because the JSON library otherwise guesses between object and array
    // from the shape of the braces.
    event["exception"] = {
        {"values",
         nlohmann::json::array({{{"type", redactText(*report.errorType)}, {"value", message}}})}};
  } else {
    event["message"] = {{"formatted", message}};
  }
  // reducedUser gives null for a signed-out user or one without a usable id, and then the key is
  // left out.
  if (nlohmann::json user = reducedUser(context.user); !user.is_null())
    event["user"] = std::move(user);
  if (report.requestUrl)
    event["request"] = {{"url", redactAddress(*report.requestUrl)}};
  if (!context.breadcrumbs.empty()) {
    nlohmann::json values = nlohmann::json::array();
    for (const Breadcrumb& crumb : context.breadcrumbs) {
      values.push_back({{"timestamp", isoTimestamp(crumb.time)},
                        {"category", redactText(crumb.category)},
                        {"message", redactText(crumb.message)}});
    }
    event["breadcrumbs"] = {{"values", std::move(values)}};
  }
  if (report.extra.is_object() && !report.extra.empty())
    event["extra"] = redactJson(report.extra);
  return event;
}

}  // namespace kovra::backend
