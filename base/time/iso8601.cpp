/*
 * Converts between ISO 8601 text and UTC milliseconds. The parser walks the text once with a
 * cursor that readDigits and expect move forward: a date, then an optional time, fraction and
 * zone. It gives up at the first character that does not fit, and nothing may follow the zone. The
 * formatter writes a single fixed form.
 */
#include "base/time/iso8601.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace kovra::timefmt {
namespace {

// Needs exactly `count` digits. On failure the cursor and value are left part way, so callers must
// give up.
bool readDigits(std::string_view text, std::size_t& at, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
      return false;
    value = value * 10 + (text[at++] - '0');
  }
  return true;
}

// Moves the cursor only on a match, so it can also test for an optional character.
bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c)
    return false;
  ++at;
  return true;
}

}  // namespace

std::optional<async::TimeMs> parseIso8601(std::string_view text) {
  using namespace std::chrono;
  std::size_t at = 0;
  int year = 0, month = 0, day = 0;
  if (!readDigits(text, at, 4, year) || !expect(text, at, '-') || !readDigits(text, at, 2, month) ||
      !expect(text, at, '-') || !readDigits(text, at, 2, day)) {
    return std::nullopt;
  }
  const year_month_day date{std::chrono::year(year),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // This must come before sys_days, which would turn 2023-02-30 into 2 March instead of failing.
  if (!date.ok())
    return std::nullopt;
  sys_time<milliseconds> time{sys_days(date)};
  if (at == text.size())
    return time;

  if (text[at] != 'T' && text[at] != 't' && text[at] != ' ')
    return std::nullopt;
  ++at;
  int hour = 0, minute = 0, second = 0;
  if (!readDigits(text, at, 2, hour) || !expect(text, at, ':') ||
      !readDigits(text, at, 2, minute)) {
    return std::nullopt;
  }
  // Seconds may be missing, but after a colon two digits must follow; the comma operator steps
  // over the colon first.
  if (at < text.size() && text[at] == ':' && !(++at, readDigits(text, at, 2, second))) {
    return std::nullopt;
  }
  // Second 60 admits a leap second, which the sum below carries over: 23:59:60 becomes midnight of
  // the next day.
  if (hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  time += hours(hour) + minutes(minute) + seconds(second);

  if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
    ++at;
    int digits = 0;
    int ms = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
      if (digits < 3)
        ms = ms * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0)
      return std::nullopt;
    // Scales short fractions up to milliseconds: ".5" leaves ms at 5 with one digit, and two
    // rounds make it 500.
    for (int d = digits; d < 3; ++d)
      ms *= 10;
    time += milliseconds(ms);
  }

  if (at == text.size())
    return time;  // no zone: read as UTC
  if (text[at] == 'Z' || text[at] == 'z')
    return at + 1 == text.size() ? std::optional(time) : std::nullopt;
  if (text[at] != '+' && text[at] != '-')
    return std::nullopt;
  const int sign = text[at++] == '-' ? -1 : 1;
  int offsetHours = 0, offsetMinutes = 0;
  if (!readDigits(text, at, 2, offsetHours))
    return std::nullopt;
  if (at < text.size()) {
    // The result is not needed because the colon is optional: "+0200" reads like "+02:00".
    expect(text, at, ':');
    if (!readDigits(text, at, 2, offsetMinutes))
      return std::nullopt;
  }
  if (at != text.size())
    return std::nullopt;
  // A positive offset is ahead of UTC, so it is subtracted: 00:13:20+02:00 is 22:13:20 the day
  // before.
  time -= sign * (hours(offsetHours) + minutes(offsetMinutes));
  return time;
}

std::string formatIso8601(async::TimeMs time) {
  using namespace std::chrono;
  // Rounding down keeps the time of day non-negative before 1970: -1 ms gives 1969-12-31 and
  // 23:59:59.999.
  const auto days = floor<std::chrono::days>(time);
  const year_month_day date{days};
  const hh_mm_ss clock{time - days};
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()),
                static_cast<int>(clock.subseconds().count()));
  return text.data();
}

}  // namespace kovra::timefmt
