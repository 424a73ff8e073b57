#pragma once

// Weekdays are numbered 0 = Sunday to 6 = Saturday; their names are the catalog keys
// "days.<name>".

#include <array>
#include <optional>
#include <string_view>

namespace kovra::i18n {

struct Weekday {
  std::string_view name;        // "sunday"; also how older stored data names a day
  std::string_view messageKey;  // "days.sunday"
};

inline constexpr std::array<Weekday, 7> kWeekdays = {{
    {"sunday", "days.sunday"},
    {"monday", "days.monday"},
    {"tuesday", "days.tuesday"},
    {"wednesday", "days.wednesday"},
    {"thursday", "days.thursday"},
    {"friday", "days.friday"},
    {"saturday", "days.saturday"},
}};

// The order in which weekdays are listed to the user.
inline constexpr std::array<int, 7> kWeekdaysMondayFirst = {1, 2, 3, 4, 5, 6, 0};

// The weekday numbered `number`, or none outside 0 to 6.
constexpr std::optional<Weekday> findWeekday(int number) {
  if (number < 0 || number >= static_cast<int>(kWeekdays.size()))
    return std::nullopt;
  return kWeekdays[static_cast<std::size_t>(number)];
}

}  // namespace kovra::i18n
