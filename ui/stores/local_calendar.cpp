/*
 * Converts between points in time and local dates through the C library, which applies the
 * process's time zone. Differences and week starts are worked out on dates and turned back into a
 * time only at the end, so the length of a day never enters the sum.
 */
#include "ui/stores/local_calendar.h"

#include <ctime>

namespace kovra::ui::stores {
namespace {

using namespace std::chrono;

sys_days daysOf(year_month_day date) {
  return sys_days(date);
}

}  // namespace

year_month_day localDateOf(TimeMs time) {
  // Rounds down, so that a moment just before 1970 stays in its own second: -1 ms becomes second
  // -1, not 0.
  const std::time_t seconds =
      static_cast<std::time_t>(floor<std::chrono::seconds>(time).time_since_epoch().count());
  std::tm local{};
  localtime_r(&seconds, &local);
  return year_month_day{year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
                        day(static_cast<unsigned>(local.tm_mday))};
}

TimeMs localMidnight(year_month_day date) {
  std::tm local{};
  local.tm_year = static_cast<int>(date.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  local.tm_isdst = -1;  // whatever holds at that moment
  const std::time_t seconds = std::mktime(&local);
  return TimeMs(std::chrono::seconds(seconds));
}

// From 23:50 on 6 March to 00:10 on 7 March is 1, though only 20 minutes pass.
std::int64_t calendarDayDifference(TimeMs a, TimeMs b) {
  return (daysOf(localDateOf(b)) - daysOf(localDateOf(a))).count();
}

TimeMs startOfWeek(TimeMs time) {
  const sys_days today = daysOf(localDateOf(time));
  const weekday dayOfWeek{today};
  // Days since Monday: Monday 0 ... Sunday 6.
  const auto sinceMonday = (dayOfWeek.c_encoding() + 6) % 7;
  return localMidnight(year_month_day(today - days(sinceMonday)));
}

}  // namespace kovra::ui::stores
