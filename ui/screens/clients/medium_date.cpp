/*
 * Turns an ISO 8601 time into a local calendar day and writes it with fixed month names, day first
 * for Spanish and Italian, month first for every other language.
 */
#include "ui/screens/clients/medium_date.h"

#include <array>

#include "base/time/iso8601.h"
#include "ui/stores/local_calendar.h"

namespace kovra::ui::screens::clients {

namespace {

using Months = std::array<const char*, 12>;

constexpr Months kEnglish{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr Months kSpanish{"ene", "feb", "mar",  "abr", "may", "jun",
                          "jul", "ago", "sept", "oct", "nov", "dic"};
constexpr Months kItalian{"gen", "feb", "mar", "apr", "mag", "giu",
                          "lug", "ago", "set", "ott", "nov", "dic"};

}  // namespace

std::optional<std::string> mediumDate(std::string_view iso, std::string_view language) {
  const auto time = timefmt::parseIso8601(iso);
  if (!time)
    return std::nullopt;
  const auto date = stores::localDateOf(*time);
  // Months count from 1 and the tables from 0: May is 5 and becomes index 4.
  const auto month = static_cast<unsigned>(date.month()) - 1;
  const auto day = std::to_string(static_cast<unsigned>(date.day()));
  const auto year = std::to_string(static_cast<int>(date.year()));
  // Only the first two characters decide, so "es-MX" reads as Spanish. The comparison is
  // case-sensitive, and an empty language falls through to the English form.
  const std::string base(language.substr(0, 2));
  if (base == "es")
    return day + " " + kSpanish[month] + " " + year;
  if (base == "it")
    return day + " " + kItalian[month] + " " + year;
  return std::string(kEnglish[month]) + " " + day + ", " + year;
}

}  // namespace kovra::ui::screens::clients
