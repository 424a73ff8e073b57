/*
 * Checks the rules behind the client detail screen without building the screen: which logs a date
 * range keeps, how logs become export rows and file names, and how the adherence and macros texts
 * read. Expected values are literal texts, so a change in the embedded English catalogue can fail
 * these tests too. Tests that depend on local dates pin the time zone first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "i18n/catalogs.h"
#include "i18n/translator.h"
#include "ui/screens/client_detail/adherence_summary.h"
#include "ui/screens/client_detail/history_export.h"
#include "ui/screens/client_detail/log_filter.h"
#include "ui/screens/client_detail/nutrition_card.h"

namespace kovra::ui::screens::client_detail {
namespace {

using stores::ExerciseLogView;
using stores::SetLogView;

// Sets the process-wide TZ variable for one scope and puts the earlier state back, so a test's
// zone does not leak into later ones. It changes global state, so tests using it must not run on
// parallel threads of one process.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    // Copied into a string at once, because the pointer from getenv may no longer hold after
    // setenv.
    if (const char* previous = std::getenv("TZ"))
      previous_ = previous;
    setenv("TZ", zone, 1);
    // Makes the C library read TZ again; without it the old zone's rules could stay in force.
    tzset();
  }
  ~ScopedTimeZone() {
    // An unset TZ is not the same as an empty one, so a variable that was absent is removed again.
    if (previous_)
      setenv("TZ", previous_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// The least a test log needs. Sets, reps and weights keep their defaults, which the bare export
// row below relies on.
ExerciseLogView logAt(std::string id, std::string loggedAt) {
  ExerciseLogView log;
  log.id = std::move(id);
  log.client_id = "c-1";
  log.logged_at = std::move(loggedAt);
  log.exercise_name = "Squat";
  log.difficulty_level = "medium";
  return log;
}

std::vector<std::string> idsOf(const std::vector<ExerciseLogView>& logs) {
  std::vector<std::string> ids;
  for (const auto& log : logs)
    ids.push_back(log.id);
  return ids;
}

// The range compares local calendar days, so a log's UTC date alone does not decide whether it is
// kept.
TEST(ClientDetailDateFilter, BoundsAreLocalDaysBothInclusive) {
  // UTC-5 in January: 03:30Z on the 10th is still the 9th here, 04:59Z too, 05:00Z is the 10th.
  const ScopedTimeZone newYork("America/New_York");
  const std::vector<ExerciseLogView> logs = {
      logAt("a", "2024-01-10T03:30:00Z"), logAt("b", "2024-01-10T04:59:59Z"),
      logAt("c", "2024-01-10T05:00:00Z"), logAt("d", "2024-01-11T04:59:00Z"),
      logAt("e", "2024-01-11T05:00:00Z"), logAt("bad", "not a time")};
  EXPECT_EQ(localDateText("2024-01-10T03:30:00Z"), "2024-01-09");
  EXPECT_EQ(localDateText("2024-01-10T05:00:00Z"), "2024-01-10");
  EXPECT_EQ(localDateText("garbage"), std::nullopt);

  struct Case {
    const char* from;
    const char* to;
    std::vector<std::string> kept;
  };
  // The unreadable time survives only when both bounds are empty; one bound is enough to drop it.
  // A range whose start lies after its end keeps nothing.
  const Case cases[] = {
      {"", "", {"a", "b", "c", "d", "e", "bad"}},
      {"2024-01-10", "2024-01-10", {"c", "d"}},
      {"2024-01-10", "", {"c", "d", "e"}},
      {"", "2024-01-09", {"a", "b"}},
      {"2024-01-12", "", {}},
      {"2024-01-11", "2024-01-09", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(idsOf(logsBetween(logs, c.from, c.to)), c.kept) << c.from << " - " << c.to;
}

// Without the zero, "2024-3-5" would sort after "2024-12-25" as text, because '3' is greater than
// '1'.
TEST(ClientDetailDateFilter, AMonthAndDayArePaddedSoTextOrderIsDateOrder) {
  const ScopedTimeZone utc("UTC");
  EXPECT_EQ(localDateText("2024-03-05T12:00:00Z"), "2024-03-05");
  EXPECT_EQ(
      idsOf(logsBetween({logAt("a", "2024-03-05T12:00:00Z"), logAt("b", "2024-12-25T12:00:00Z")},
                        "2024-03-10", "2024-12-31")),
      std::vector<std::string>{"b"});
}

TEST(ClientDetailExport, RowsCarryTheLogAndItsSetsDetail) {
  ExerciseLogView log = logAt("a", "2024-01-10T05:00:00.000Z");
  log.sets_programmed = 3;
  log.reps_programmed = "10";
  log.weight_programmed = "60";
  log.sets_completed = 3;
  log.reps_completed = "10,8,6";
  log.weight_used = "60";
  log.difficulty_level = "hard";
  // The third set has no weight, so its part of the detail text is the bare "6" and not "6×".
  log.set_logs = {SetLogView{1, 10, "60"}, SetLogView{2, 8, "60"}, SetLogView{3, 6, std::nullopt}};
  EXPECT_EQ(trainingHistoryRowOf(log),
            (exports::TrainingHistoryRow{"2024-01-10T05:00:00.000Z", "Squat", 3, "10", "60", 3,
                                         "10,8,6", "60", "hard", "10×60 / 8×60 / 6"}));

  // A log with nothing programmed, no reps, no weight and no sets.
  ExerciseLogView bare = logAt("b", "2024-01-11T05:00:00.000Z");
  // An empty reps text becomes an absent value, while zero completed sets stay a 0.
  EXPECT_EQ(trainingHistoryRowOf(bare),
            (exports::TrainingHistoryRow{"2024-01-11T05:00:00.000Z", "Squat", std::nullopt,
                                         std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt,
                                         "medium", std::nullopt}));
  // A log with no results still gets its own row.
  EXPECT_EQ(trainingHistoryRows({log, bare}).size(), 2u);
}

TEST(ClientDetailExport, FileNamesUseTheFullNameElseTheClientId) {
  EXPECT_EQ(exports::trainingHistoryFileName("Ana Díaz", "c-1", "csv"), "logs-Ana Díaz.csv");
  EXPECT_EQ(exports::trainingHistoryFileName("Ana Díaz", "c-1", "xlsx"), "logs-Ana Díaz.xlsx");
  EXPECT_EQ(exports::trainingHistoryFileName("", "c-1", "xlsx"), "logs-c-1.xlsx");
}

TEST(ClientDetailAdherence, TheSummaryPartsFollowThePlanTheLastWorkoutAndHardLifts) {
  i18n::Translator texts(i18n::loadEmbeddedCatalogs(), "en");
  struct Case {
    stores::AdherenceStats stats;
    const char* week;
    const char* last;
    std::optional<std::string> hard;
  };
  // The figures stand in this order: sessions this week, planned sessions, days since the last
  // workout, hard ratings. A plan of 0 leaves out the "/planned" part, and 0 days ago reads as
  // today, unlike no workout at all.
  const Case cases[] = {
      {{2, 4, 1, 0}, "This week 2/4 sessions", "last workout 1d ago", std::nullopt},
      {{1, 0, 0, 1}, "This week 1 sessions", "last workout today", "1 hard-rated lift"},
      {{0, 3, std::nullopt, 0}, "This week 0/3 sessions", "no workouts logged yet", std::nullopt},
      {{0, 0, 9, 2}, "This week 0 sessions", "last workout 9d ago", "2 hard-rated lifts"},
  };
  for (const auto& c : cases) {
    const auto summary = adherenceSummary(c.stats, texts);
    EXPECT_EQ(summary.week, c.week);
    EXPECT_EQ(summary.lastWorkout, c.last);
    EXPECT_EQ(summary.hard, c.hard);
  }
}

TEST(ClientDetailAdherence, WeekdayLettersAreWholeCharactersInTheInterfaceLanguage) {
  const ScopedTimeZone utc("UTC");
  // 2024-03-06 was a Wednesday.
  const stores::TimeMs wednesday = stores::localMidnight(std::chrono::year_month_day{
      std::chrono::year{2024}, std::chrono::March, std::chrono::day{6}});
  // "Wed", "mié" and "mer" are cut to two characters, and the region in "it-IT" makes no
  // difference.
  EXPECT_EQ(weekdayLetters(wednesday, "en"), "We");
  EXPECT_EQ(weekdayLetters(wednesday, "es"), "mi");
  EXPECT_EQ(weekdayLetters(wednesday, "it-IT"), "me");
  // UTC has no clock changes, so three days later is again a midnight.
  const stores::TimeMs saturday = wednesday + std::chrono::days(3);
  EXPECT_EQ(shortWeekdayName(saturday, "es"), "sáb");
  EXPECT_EQ(weekdayLetters(saturday, "es"), "sá");
  i18n::Translator texts(i18n::loadEmbeddedCatalogs(), "en");
  EXPECT_EQ(dayMarkerLabel({wednesday, stores::DayState::Hard, false}, texts), "Wed: hard session");
  EXPECT_EQ(dayMarkerLabel({saturday, stores::DayState::Rest, true}, texts), "Sat: no workout");
}

TEST(ClientDetailNutrition, TheMacrosLineNeedsACalorieTargetAndShowsMissingMacrosAsZero) {
  // Protein is 160, carbohydrates are absent and fat is 70.5, hence "P 160g", "C 0g" and "F
  // 70.5g".
  backend::MealPlan plan{"p", "Cut", true, 2100, 160, std::nullopt, 70.5};
  EXPECT_EQ(macrosLine(plan), "2100 kcal · P 160g · C 0g · F 70.5g");
  plan.target_calories.reset();
  EXPECT_EQ(macrosLine(plan), std::nullopt);
}

}  // namespace
}  // namespace kovra::ui::screens::client_detail
