/*
 * Converts between stored day names, weekday numbers and the labels shown for them. Names are
 * recognised at two levels: the strict one takes tokens and English keys, and the loose one adds a
 * table of names compared in lower case. Reading and editing use the strict level, so a typed
 * "Lunes" stays a name, while dayLabel uses the loose one only to avoid showing the same weekday
 * twice. The tokens that dayNameToStore writes are read back by the strict level, so the two must
 * change together.
 */
#include "routines/day_naming.h"

#include "base/text/plain_text.h"
#include "i18n/weekdays.h"
#include "routines/blank_text.h"

namespace kovra::routines {

namespace {

constexpr int kDaysInWeek = 7;

struct LocalisedName {
  std::string_view name;
  int weekday;
};

// English keys, then Spanish and Italian names, each with and without its accent.
constexpr LocalisedName kLocalisedNames[] = {
    {"sunday", 0},    {"monday", 1},    {"tuesday", 2},   {"wednesday", 3}, {"thursday", 4},
    {"friday", 5},    {"saturday", 6},  {"domingo", 0},   {"lunes", 1},     {"martes", 2},
    {"miércoles", 3}, {"miercoles", 3}, {"jueves", 4},    {"viernes", 5},   {"sábado", 6},
    {"sabado", 6},    {"domenica", 0},  {"lunedì", 1},    {"lunedi", 1},    {"martedì", 2},
    {"martedi", 2},   {"mercoledì", 3}, {"mercoledi", 3}, {"giovedì", 4},   {"giovedi", 4},
    {"venerdì", 5},   {"venerdi", 5},   {"sabato", 6},
};

// Lower-cases ASCII and Latin-1 letters of UTF-8 text ("MIÉRCOLES" -> "miércoles"). Every
// weekday name is written in those letters, so no other character could lower-case into one.
std::string lowerCased(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto byte = static_cast<unsigned char>(out[i]);
    if (byte >= 'A' && byte <= 'Z') {
      out[i] = static_cast<char>(byte + ('a' - 'A'));
    } else if (byte == 0xC3 && i + 1 < out.size()) {
      // U+00C0..U+00DE are C3 80..C3 9E; U+00D7 (C3 97) is the multiplication sign.
      auto next = static_cast<unsigned char>(out[i + 1]);
      // The lower-case letter lies 0x20 further on under the same lead byte: É is C3 89 and é is
      // C3 A9.
      if (next >= 0x80 && next <= 0x9E && next != 0x97)
        out[i + 1] = static_cast<char>(next + 0x20);
      // Steps over the second byte of the pair, which has been dealt with.
      ++i;
    }
  }
  return out;
}

std::optional<int> weekdayOfToken(std::string_view name) {
  // The size is tested first, so that name[4] exists when it is read.
  if (name.size() != 5 || !name.starts_with("day-") || name[4] < '0' || name[4] > '6')
    return std::nullopt;
  // Tokens count from Monday and weekdays from Sunday, hence the shift by one: "day-0" gives 1,
  // and "day-6" gives 7 % 7 = 0.
  return (name[4] - '0' + 1) % kDaysInWeek;
}

std::optional<int> weekdayOfEnglishKey(std::string_view name) {
  for (int number = 0; number < kDaysInWeek; ++number) {
    // The index is returned as the weekday, so kWeekdays has to run from Sunday to Saturday.
    if (i18n::kWeekdays[static_cast<std::size_t>(number)].name == name)
      return number;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> validWeekday(std::optional<std::int64_t> weekday) {
  // The range is tested on the 64-bit value, before the cast: 2^32 cut down to 32 bits would pass
  // for 0, Sunday.
  if (!weekday || *weekday < 0 || *weekday >= kDaysInWeek)
    return std::nullopt;
  return static_cast<int>(*weekday);
}

std::optional<int> strictWeekdayOfName(std::string_view name) {
  std::string_view kept = text::trimmed(name);
  if (auto weekday = weekdayOfToken(kept))
    return weekday;
  return weekdayOfEnglishKey(kept);
}

std::optional<int> looseWeekdayOfName(std::string_view name) {
  // The strict reading has to come first because the table below holds no tokens.
  if (auto weekday = strictWeekdayOfName(name))
    return weekday;
  const std::string key = lowerCased(text::trimmed(name));
  for (const LocalisedName& entry : kLocalisedNames) {
    if (entry.name == key)
      return entry.weekday;
  }
  return std::nullopt;
}

std::string weekdayToken(int weekday) {
  // Adding 6 instead of subtracting 1 keeps the remainder from going negative: Sunday gives (0 +
  // 6) % 7 = 6, Monday 7 % 7 = 0.
  return "day-" + std::to_string((weekday + kDaysInWeek - 1) % kDaysInWeek);
}

DayReading readStoredDay(std::string_view dayName, std::optional<std::int64_t> weekday) {
  DayReading reading;
  reading.weekday = weekday ? validWeekday(weekday) : strictWeekdayOfName(dayName);
  std::string_view kept = text::trimmed(dayName);
  // A token or key is dropped even when it contradicts the stored weekday: "day-0" with weekday 3
  // reads as Wednesday without a name.
  if (!kept.empty() && !strictWeekdayOfName(kept))
    reading.name = std::string(kept);
  return reading;
}

std::string weekdayText(int weekday, const MessageLookup& lookup) {
  auto day = i18n::findWeekday(weekday);
  return day ? lookup(day->messageKey) : std::string();
}

std::string dayLabel(std::string_view dayName, std::optional<std::int64_t> weekday,
                     std::string_view fallback, const MessageLookup& lookup) {
  const DayReading day = readStoredDay(dayName, weekday);
  if (!day.weekday)
    return day.name ? *day.name : std::string(fallback);
  std::string weekdayName = weekdayText(*day.weekday, lookup);
  // In English, "Lunes" on weekday 1 is labelled just "Monday", but on weekday 2 "Lunes ·
  // Tuesday". A name that is no weekday gives none here, which never equals the weekday that is
  // set at this point.
  if (!day.name || looseWeekdayOfName(*day.name) == day.weekday)
    return weekdayName;
  return *day.name + " · " + weekdayName;
}

std::string dayNameToStore(std::string_view typedName, std::optional<std::int64_t> weekday) {
  std::string_view kept = text::trimmed(typedName);
  if (!kept.empty())
    return std::string(kept);
  if (auto valid = validWeekday(weekday))
    return weekdayToken(*valid);
  return {};
}

std::string dayNameToEdit(std::string_view storedName) {
  return strictWeekdayOfName(storedName) ? std::string() : std::string(storedName);
}

bool isValidDay(std::string_view name, std::optional<std::int64_t> weekday) {
  return !text::trimmed(name).empty() || validWeekday(weekday).has_value();
}

int suggestedWeekday(std::optional<std::int64_t> previousWeekday) {
  auto previous = validWeekday(previousWeekday);
  return previous ? (*previous + 1) % kDaysInWeek : kMonday;
}

}  // namespace kovra::routines
