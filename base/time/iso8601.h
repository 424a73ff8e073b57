#pragma once

// Times as the backend writes them: ISO 8601 / RFC 3339 text.

#include <optional>
#include <string>
#include <string_view>

#include "base/async/scheduler.h"

namespace kovra::timefmt {

// Reads "2024-03-01T10:15:30Z", "2024-03-01T10:15:30.123456+00:00",
// "2024-03-01 10:15:30+02" and a bare date "2024-03-01" (midnight UTC).
// Fractions beyond milliseconds are cut. Nothing for anything else.
std::optional<async::TimeMs> parseIso8601(std::string_view text);

// "2024-03-01T10:15:30.123Z" (UTC, milliseconds).
std::string formatIso8601(async::TimeMs time);

}  // namespace kovra::timefmt
