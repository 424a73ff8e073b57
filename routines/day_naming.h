#pragma once

// How training days are named and labelled. A day is stored as a name and an optional weekday
// (0 = Sunday to 6 = Saturday). A day bound to a weekday but given no name is stored under a
// weekday token "day-N", where N counts from Monday (N = 0) to Sunday (N = 6); older data names
// such days by their English weekday key ("monday"). Both are recognised exactly as written.
// Trainers may also type a weekday's name in English, Spanish or Italian; those are recognised
// loosely, ignoring white space around them and letter case.
//
// Pure functions; the stored weekday may be any integer, and only 0 to 6 count as weekdays.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "routines/message_lookup.h"

namespace kovra::routines {

inline constexpr int kMonday = 1;

// The weekday of a stored weekday number, or none outside 0 to 6.
std::optional<int> validWeekday(std::optional<std::int64_t> weekday);

// The weekday a stored name stands for: a weekday token or an English weekday key.
std::optional<int> strictWeekdayOfName(std::string_view name);

// As strictWeekdayOfName, and otherwise any weekday name of the three languages, with or without
// its accent ("miércoles", "Miercoles", " LUNEDÌ ").
std::optional<int> looseWeekdayOfName(std::string_view name);

// The weekday token stored for an unnamed day on `weekday` (0 to 6): Monday is "day-0".
std::string weekdayToken(int weekday);

struct DayReading {
  // The trimmed name, unless it is empty, a weekday token or an English weekday key.
  std::optional<std::string> name;
  std::optional<int> weekday;
};

// A stored day read back. The stored weekday wins when it is 0 to 6; an out-of-range one reads as
// none; a missing one is taken from a weekday token or English key in the name.
DayReading readStoredDay(std::string_view dayName, std::optional<std::int64_t> weekday);

// The display text of `weekday` (0 to 6): the catalog key "days.<english key>".
std::string weekdayText(int weekday, const MessageLookup& lookup);

// The label shown for a day: its name, its weekday's text, or "<name> · <weekday text>" when it
// has both and the name does not itself name that weekday; `fallback` when it has neither.
std::string dayLabel(std::string_view dayName, std::optional<std::int64_t> weekday,
                     std::string_view fallback, const MessageLookup& lookup);

// The name to store for an edited day: the trimmed typed name, else the weekday token of a valid
// weekday, else empty text.
std::string dayNameToStore(std::string_view typedName, std::optional<std::int64_t> weekday);

// The name to offer for editing: empty for a weekday token or English key (the weekday field
// carries the day), else the stored name unchanged.
std::string dayNameToEdit(std::string_view storedName);

// A day needs a name or a weekday.
bool isValidDay(std::string_view name, std::optional<std::int64_t> weekday);

// The weekday offered for a new day: the one after the previous day's (Saturday is followed by
// Sunday), or Monday when the previous day has no valid weekday or there is none.
int suggestedWeekday(std::optional<std::int64_t> previousWeekday);

}  // namespace kovra::routines
