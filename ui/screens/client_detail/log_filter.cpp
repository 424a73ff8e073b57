/*
 * Narrows exercise logs to a span of local days by turning each log's time into date text and
 * comparing it with the bounds, keeping the input order.
 */
#include "ui/screens/client_detail/log_filter.h"

#include <cstdio>

#include "base/time/iso8601.h"
#include "ui/stores/local_calendar.h"

namespace kovra::ui::screens::client_detail {

std::optional<std::string> localDateText(std::string_view iso) {
  const auto time = timefmt::parseIso8601(iso);
  if (!time)
    return std::nullopt;
  const auto date = stores::localDateOf(*time);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return std::string(text);
}

std::vector<stores::ExerciseLogView> logsBetween(const std::vector<stores::ExerciseLogView>& logs,
                                                 const std::string& from, const std::string& to) {
  // With no bound the list goes back whole, before any time is parsed, so logs with unreadable
  // times stay in.
  if (from.empty() && to.empty())
    return logs;
  std::vector<stores::ExerciseLogView> kept;
  for (const auto& log : logs) {
    const auto date = localDateText(log.logged_at);
    // Zero padding makes text order equal date order: with from "2024-03-10", "2024-03-09" is
    // smaller and dropped, while "2024-03-10" itself stays.
    if (!date || (!from.empty() && *date < from) || (!to.empty() && *date > to))
      continue;
    kept.push_back(log);
  }
  return kept;
}

}  // namespace kovra::ui::screens::client_detail
