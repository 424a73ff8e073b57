#pragma once

// The adherence card's words: the summary parts joined by a middle dot, and
// the seven-day strip's weekday letters and accessible labels.

#include <optional>
#include <string>
#include <string_view>

#include "i18n/translator.h"
#include "ui/stores/adherence.h"

namespace kovra::ui::screens::client_detail {

struct AdherenceSummary {
  std::string week;                 // "This week 2/4 sessions"
  std::string lastWorkout;          // "last workout 1d ago"
  std::optional<std::string> hard;  // "2 hard-rated lifts", only above 0
};

AdherenceSummary adherenceSummary(const stores::AdherenceStats& stats,
                                  const i18n::Translator& texts);

// The short weekday name of a local date in the interface language ("Mon", "mié", "gio").
std::string shortWeekdayName(stores::TimeMs date, std::string_view language);
// Its first two characters (whole characters, not bytes).
std::string weekdayLetters(stores::TimeMs date, std::string_view language);

// "Mon: trained", "Wed: hard session", "Sun: no workout".
std::string dayMarkerLabel(const stores::DayMarker& marker, const i18n::Translator& texts);

}  // namespace kovra::ui::screens::client_detail
