/*
 * Turns computed adherence figures and day markers into display text. The sentences come from the
 * translator's catalogue, while the weekday names come from the fixed tables here.
 * shortWeekdayName is the base from which both the two-letter form and the marker label are built.
 */
#include "ui/screens/client_detail/adherence_summary.h"

#include <array>
#include <chrono>

namespace kovra::ui::screens::client_detail {

namespace {

// Sunday first, as std::chrono::weekday counts.
using Weekdays = std::array<const char*, 7>;
constexpr Weekdays kEnglish{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr Weekdays kSpanish{"dom", "lun", "mar", "mié", "jue", "vie", "sáb"};
constexpr Weekdays kItalian{"dom", "lun", "mar", "mer", "gio", "ven", "sab"};

const char* stateKey(stores::DayState state) {
  switch (state) {
    case stores::DayState::Hard:
      return "kovraDesktop.adherence.state.hard";
    case stores::DayState::Trained:
      return "kovraDesktop.adherence.state.trained";
    case stores::DayState::Rest:
      break;
  }
  // Rest reaches this by its break, so a value outside the enum also gets a text instead of
  // running off the end.
  return "kovraDesktop.adherence.state.rest";
}

}  // namespace

AdherenceSummary adherenceSummary(const stores::AdherenceStats& stats,
                                  const i18n::Translator& texts) {
  AdherenceSummary summary;
  summary.week =
      stats.plannedSessions > 0
          ? texts.translate("kovraDesktop.adherence.thisWeek",
                            {{"done", stats.sessionsThisWeek}, {"planned", stats.plannedSessions}})
          : texts.translate("kovraDesktop.adherence.thisWeekNoPlan",
                            {{"done", stats.sessionsThisWeek}});
  if (!stats.lastWorkoutDaysAgo)
    summary.lastWorkout = texts.translate("kovraDesktop.adherence.noWorkouts");
  else if (*stats.lastWorkoutDaysAgo == 0)
    summary.lastWorkout = texts.translate("kovraDesktop.adherence.lastWorkoutToday");
  else
    summary.lastWorkout = texts.translate("kovraDesktop.adherence.lastWorkoutAgo",
                                          {{"count", *stats.lastWorkoutDaysAgo}});
  if (stats.hardCount > 0)
    summary.hard =
        texts.translate("kovraDesktop.adherence.hardLifts", {{"count", stats.hardCount}});
  return summary;
}

std::string shortWeekdayName(stores::TimeMs date, std::string_view language) {
  // The instant becomes a local date first, so the weekday is that of the local day. c_encoding
  // then gives 0 for Sunday up to 6 for Saturday, the order of the tables.
  const auto day = std::chrono::weekday(std::chrono::sys_days(stores::localDateOf(date)));
  const auto index = day.c_encoding();
  // Cuts a tag such as "it-IT" down to "it". Languages without a table here get the English names.
  const auto base = language.substr(0, 2);
  if (base == "es")
    return kSpanish[index];
  if (base == "it")
    return kItalian[index];
  return kEnglish[index];
}

std::string weekdayLetters(stores::TimeMs date, std::string_view language) {
  const std::string name = shortWeekdayName(date, language);
  std::size_t end = 0;
  for (int characters = 0; characters < 2 && end < name.size(); ++characters) {
    ++end;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. "sáb" is 73 C3 A1 62: the second
    // character takes both C3 and A1, so three bytes are kept and the result is "sá".
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
      ++end;
  }
  return name.substr(0, end);
}

std::string dayMarkerLabel(const stores::DayMarker& marker, const i18n::Translator& texts) {
  return shortWeekdayName(marker.date, texts.language()) + ": " +
         texts.translate(stateKey(marker.state));
}

}  // namespace kovra::ui::screens::client_detail
