/*
 * Checks the day rules with tables of inputs and expected results, using a small English lookup in
 * place of the real catalogs. The label cases go through the whole path, from reading the stored
 * day to joining name and weekday, and the later tests take the single functions one by one. A
 * round trip ties storing to reading: what dayNameToStore writes for an unnamed weekday must come
 * back as that weekday. Out-of-range weekdays appear throughout, since a stored number may be any
 * integer.
 */
#include "routines/day_naming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>

namespace kovra::routines {
namespace {

using Weekday = std::optional<std::int64_t>;
constexpr Weekday kNone = std::nullopt;

// An unknown key yields a marked text instead of an empty one, so a wrongly built key shows up in
// the failure message.
std::string english(std::string_view key) {
  // The transparent comparator std::less<> lets find take the string_view without building a
  // std::string first.
  static const std::map<std::string, std::string, std::less<>> kTexts = {
      {"days.sunday", "Sunday"},       {"days.monday", "Monday"},     {"days.tuesday", "Tuesday"},
      {"days.wednesday", "Wednesday"}, {"days.thursday", "Thursday"}, {"days.friday", "Friday"},
      {"days.saturday", "Saturday"},
  };
  auto found = kTexts.find(key);
  return found != kTexts.end() ? found->second : "<missing " + std::string(key) + ">";
}

struct LabelCase {
  std::string dayName;
  Weekday weekday;
  std::string expected;
};

TEST(DayLabel, NamesWeekdaysOrBothAsTheStoredDaySays) {
  // "Day 2" is the fallback passed below, so it is expected just where neither a name nor a
  // weekday is left. That includes "day-3" with 9: the token does not count as a name, and an
  // out-of-range weekday is not replaced by the token's. "day-7" and "Day-3" are not tokens and
  // are shown as ordinary names.
  const LabelCase cases[] = {
      {"day-0", kNone, "Monday"},
      {"day-6", kNone, "Sunday"},
      {"Lunes", 1, "Monday"},
      {"Legs", 3, "Legs · Wednesday"},
      {"  Legs  ", 3, "Legs · Wednesday"},
      {"Legs", kNone, "Legs"},
      {"", kNone, "Day 2"},
      {"   ", kNone, "Day 2"},
      {"", 0, "Sunday"},
      {"monday", kNone, "Monday"},
      {"Monday", 1, "Monday"},
      {"Monday", kNone, "Monday"},
      {"MIÉRCOLES", 3, "Wednesday"},
      {"mercoledi", 3, "Wednesday"},
      {"Sábado", 6, "Saturday"},
      {"Lunes", 2, "Lunes · Tuesday"},
      {"friday", 2, "Tuesday"},
      {"day-0", 3, "Wednesday"},
      {"day-3", 9, "Day 2"},
      {"Legs", 7, "Legs"},
      {"Legs", -1, "Legs"},
      {"day-7", kNone, "day-7"},
      {"Day-3", kNone, "Day-3"},
      {"Day-3", 4, "Day-3 · Thursday"},
  };
  for (const LabelCase& c : cases) {
    // The number -99 in a failure message stands for a missing weekday.
    EXPECT_EQ(dayLabel(c.dayName, c.weekday, "Day 2", english), c.expected)
        << "\"" << c.dayName << "\" with weekday " << (c.weekday ? *c.weekday : -99);
  }
}

struct NameCase {
  std::string name;
  std::optional<int> strict;
  std::optional<int> loose;
};

TEST(WeekdayOfName, TokensAndEnglishKeysStrictlyAndTypedNamesLoosely) {
  // Wherever the strict column has a weekday the loose one has the same, because the loose reading
  // tries the strict one first. Case separates the two: "sunday" is a key, while "Sunday" is found
  // by the loose reading only. The whole text has to match, so "Monday legs" names no weekday.
  const NameCase cases[] = {
      {"day-0", 1, 1},
      {"day-5", 6, 6},
      {"day-6", 0, 0},
      {" day-2 ", 3, 3},
      {"day-7", std::nullopt, std::nullopt},
      {"day-", std::nullopt, std::nullopt},
      {"day-00", std::nullopt, std::nullopt},
      {"Day-3", std::nullopt, std::nullopt},
      {"sunday", 0, 0},
      {"Sunday", std::nullopt, 0},
      {"domingo", std::nullopt, 0},
      {"Domenica", std::nullopt, 0},
      {" lunes ", std::nullopt, 1},
      {"Lunedì", std::nullopt, 1},
      {"LUNEDÌ", std::nullopt, 1},
      {"lunedi", std::nullopt, 1},
      {"martedì", std::nullopt, 2},
      {"Miércoles", std::nullopt, 3},
      {"miercoles", std::nullopt, 3},
      {"MIÉRCOLES", std::nullopt, 3},
      {"giovedi", std::nullopt, 4},
      {"Venerdì", std::nullopt, 5},
      {"sábado", std::nullopt, 6},
      {"SABADO", std::nullopt, 6},
      {"sabato", std::nullopt, 6},
      {"Legs", std::nullopt, std::nullopt},
      {"Monday legs", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(strictWeekdayOfName(c.name), c.strict) << "\"" << c.name << "\"";
    EXPECT_EQ(looseWeekdayOfName(c.name), c.loose) << "\"" << c.name << "\"";
  }
}

TEST(ReadStoredDay, TakesAValidStoredWeekdayElseTheNamesTokenAndDropsTokenNames) {
  DayReading token = readStoredDay("day-0", kNone);
  EXPECT_EQ(token.weekday, 1);
  EXPECT_EQ(token.name, std::nullopt);

  DayReading typed = readStoredDay(" Lunes ", 1);
  EXPECT_EQ(typed.weekday, 1);
  EXPECT_EQ(typed.name, "Lunes");

  // A typed weekday name is a name, not a token: it only binds through the stored weekday.
  EXPECT_EQ(readStoredDay("Lunes", kNone).weekday, std::nullopt);

  // The token would mean Wednesday, but a stored weekday that is out of range blocks it, and the
  // token is still not kept as a name.
  DayReading outOfRange = readStoredDay("day-2", 12);
  EXPECT_EQ(outOfRange.weekday, std::nullopt);
  EXPECT_EQ(outOfRange.name, std::nullopt);

  // Large stored numbers must not wrap into a weekday.
  EXPECT_EQ(readStoredDay("Legs", std::int64_t{1} << 32).weekday, std::nullopt);
  // The lowest 32 bits of this minimum are all zero, so a cast made before the range check would
  // turn it into Sunday.
  EXPECT_EQ(readStoredDay("Legs", std::numeric_limits<std::int64_t>::min()).weekday, std::nullopt);
}

TEST(DayNameToStore, KeepsTypedNamesAndStoresUnnamedWeekdaysAsTokens) {
  EXPECT_EQ(dayNameToStore("  Legs ", 3), "Legs");
  EXPECT_EQ(dayNameToStore("Legs", kNone), "Legs");
  EXPECT_EQ(dayNameToStore("", 1), "day-0");
  // White space counts as no name, and weekday 3 gives (3 + 6) % 7 = 2.
  EXPECT_EQ(dayNameToStore("  ", 3), "day-2");
  EXPECT_EQ(dayNameToStore("", 0), "day-6");
  EXPECT_EQ(dayNameToStore("", kNone), "");
  EXPECT_EQ(dayNameToStore("", 7), "");
}

TEST(DayNameToStore, EveryUnnamedWeekdayReadsBackAsThatWeekdayWithoutAName) {
  for (int weekday = 0; weekday < 7; ++weekday) {
    const std::string stored = dayNameToStore("", weekday);
    // Read once with the stored weekday and once without it, since the token alone must be enough
    // to recover the day.
    for (Weekday storedWeekday : {Weekday(weekday), kNone}) {
      DayReading back = readStoredDay(stored, storedWeekday);
      EXPECT_EQ(back.weekday, weekday) << stored;
      EXPECT_EQ(back.name, std::nullopt) << stored;
    }
    EXPECT_EQ(dayNameToEdit(stored), "") << stored;
  }
}

TEST(DayNameToEdit, HidesTokensAndEnglishKeysAndKeepsTypedNamesAsStored) {
  EXPECT_EQ(dayNameToEdit("day-4"), "");
  EXPECT_EQ(dayNameToEdit(" friday "), "");
  EXPECT_EQ(dayNameToEdit("Friday"), "Friday");
  // The spaces stay: trimming happens when the name is stored, not when it is offered for editing.
  EXPECT_EQ(dayNameToEdit(" Legs "), " Legs ");
  EXPECT_EQ(dayNameToEdit("day-9"), "day-9");
}

TEST(IsValidDay, NeedsANameOrAWeekdayFromSundayToSaturday) {
  EXPECT_TRUE(isValidDay("Legs", kNone));
  EXPECT_TRUE(isValidDay("", 0));
  // The blank name counts for nothing here, so it is the weekday alone that makes the day valid.
  EXPECT_TRUE(isValidDay("  ", 6));
  EXPECT_FALSE(isValidDay("  ", kNone));
  EXPECT_FALSE(isValidDay("", 7));
  EXPECT_FALSE(isValidDay("", -1));
}

TEST(SuggestedWeekday, FollowsThePreviousDayAroundTheWeekEndElseMonday) {
  EXPECT_EQ(suggestedWeekday(6), 0);  // Saturday, then Sunday
  EXPECT_EQ(suggestedWeekday(0), 1);  // Sunday, then Monday
  EXPECT_EQ(suggestedWeekday(3), 4);
  EXPECT_EQ(suggestedWeekday(kNone), kMonday);
  // 7 is not wrapped to Sunday: a number outside the week is treated like a missing one.
  EXPECT_EQ(suggestedWeekday(7), kMonday);
  EXPECT_EQ(suggestedWeekday(-1), kMonday);
}

}  // namespace
}  // namespace kovra::routines
