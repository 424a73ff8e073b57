#pragma once

// Calendar days in the machine's local time zone. Day arithmetic goes through
// the local dates themselves, so a day that daylight saving makes 23 or 25
// hours long still counts as one.

#include <chrono>
#include <cstdint>

#include "base/async/scheduler.h"

namespace kovra::ui::stores {

using async::TimeMs;

// The local date of a time.
std::chrono::year_month_day localDateOf(TimeMs time);
// Midnight at the start of a local date (the first moment of it where
// daylight saving skips midnight).
TimeMs localMidnight(std::chrono::year_month_day date);
// Days from A's local date to B's local date; positive when B is later.
std::int64_t calendarDayDifference(TimeMs a, TimeMs b);
// The Monday at local midnight of the week that holds `time`.
TimeMs startOfWeek(TimeMs time);

}  // namespace kovra::ui::stores
