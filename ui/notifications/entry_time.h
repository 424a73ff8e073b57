#pragma once

// When an inbox entry arrived, in words ("now", "5 minutes ago",
// "yesterday", "2 weeks ago") in the interface language; English for a
// language without its own words. Days are local calendar days.

#include <string>

#include "base/async/scheduler.h"

namespace kovra::ui::notifications {

std::string entryTime(async::TimeMs at, async::TimeMs now, const std::string& language);

}  // namespace kovra::ui::notifications
