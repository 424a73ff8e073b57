/*
 * Turns the gap between two moments into a short phrase. entryTime chooses a unit and an amount,
 * and wordingFor chooses the function that words them, so a new language needs one more such
 * function and one more branch there. Gaps under an hour go by elapsed minutes; longer ones are
 * first sorted by calendar days.
 */
#include "ui/notifications/entry_time.h"

#include <chrono>
#include <cstdint>

#include "ui/stores/local_calendar.h"

namespace kovra::ui::notifications {
namespace {

enum class Unit { Minute, Hour, Day, Week, Month };

// The locale's own words for "N units ago", including its special words
// (yesterday, last week) where it has them.
struct Wording {
  const char* now;
  std::string (*ago)(Unit unit, std::int64_t amount);
};

std::string englishAgo(Unit unit, std::int64_t n) {
  const bool one = n == 1;
  switch (unit) {
    case Unit::Minute:
      return std::to_string(n) + (one ? " minute ago" : " minutes ago");
    case Unit::Hour:
      return std::to_string(n) + (one ? " hour ago" : " hours ago");
    case Unit::Day:
      return one ? "yesterday" : std::to_string(n) + " days ago";
    case Unit::Week:
      return one ? "last week" : std::to_string(n) + " weeks ago";
    case Unit::Month:
      return one ? "last month" : std::to_string(n) + " months ago";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return {};
}

std::string spanishAgo(Unit unit, std::int64_t n) {
  const bool one = n == 1;
  const std::string count = std::to_string(n);
  switch (unit) {
    case Unit::Minute:
      return "hace " + count + (one ? " minuto" : " minutos");
    case Unit::Hour:
      return "hace " + count + (one ? " hora" : " horas");
    case Unit::Day:
      if (one)
        return "ayer";
      if (n == 2)
        return "anteayer";
      return "hace " + count + " días";
    case Unit::Week:
      return one ? "la semana pasada" : "hace " + count + " semanas";
    case Unit::Month:
      return one ? "el mes pasado" : "hace " + count + " meses";
  }
  return {};
}

std::string italianAgo(Unit unit, std::int64_t n) {
  const bool one = n == 1;
  const std::string count = std::to_string(n);
  switch (unit) {
    case Unit::Minute:
      return count + (one ? " minuto fa" : " minuti fa");
    case Unit::Hour:
      return count + (one ? " ora fa" : " ore fa");
    case Unit::Day:
      if (one)
        return "ieri";
      if (n == 2)
        return "l’altro ieri";
      return count + " giorni fa";
    case Unit::Week:
      return one ? "settimana scorsa" : count + " settimane fa";
    case Unit::Month:
      return one ? "mese scorso" : count + " mesi fa";
  }
  return {};
}

// Only the part before the first "-" or "_" counts: "es-MX" gives "es". Without a separator
// find_first_of returns npos and substr keeps the whole string. The match is case-sensitive.
Wording wordingFor(const std::string& language) {
  const std::string base = language.substr(0, language.find_first_of("-_"));
  if (base == "es")
    return {"ahora", spanishAgo};
  if (base == "it")
    return {"ora", italianAgo};
  return {"now", englishAgo};
}

}  // namespace

std::string entryTime(async::TimeMs at, async::TimeMs now, const std::string& language) {
  const Wording words = wordingFor(language);
  // A moment after `now` gives a negative count, which the next test also words as "now".
  const auto minutes = std::chrono::floor<std::chrono::minutes>(now - at).count();
  if (minutes < 1)
    return words.now;
  // Tested before the calendar, so ten minutes across midnight read "10 minutes ago" and not
  // "yesterday".
  if (minutes < 60)
    return words.ago(Unit::Minute, minutes);
  const std::int64_t days = stores::calendarDayDifference(at, now);
  // Still the same calendar day: 150 minutes give 150 / 60 = 2 hours.
  if (days <= 0)
    return words.ago(Unit::Hour, minutes / 60);
  if (days < 14)
    return words.ago(Unit::Day, days);
  // Division drops the remainder, so 14 to 59 days give 2 to 8 weeks. From 60 days on, the count
  // is in months of 30 days.
  if (days < 60)
    return words.ago(Unit::Week, days / 7);
  return words.ago(Unit::Month, days / 30);
}

}  // namespace kovra::ui::notifications
