/*
 * Pins the rules for the routine builder's editable copy: how it is created, how its days,
 * exercises and set rows change, and how a stored routine is read into it. The tests supply their
 * own id sources, so ids are predictable and can be compared. The helpers reduce a list to its
 * ids, orders or set numbers, which lets one expectation check a whole sequence, including that no
 * gap is left after a removal or a move.
 */
#include "ui/screens/routine_builder/working_copy.h"

#include <gtest/gtest.h>

#include <regex>

namespace kovra::ui::screens::routine_builder {
namespace {

// Ids "id-1", "id-2", ... in the order they are asked for.
IdSource countingIds() {
  // The counter lives inside the returned callable, so each countingIds() call starts again at
  // id-1. A test that needs distinct ids across several calls keeps one source in a variable.
  return [n = 0]() mutable { return "id-" + std::to_string(++n); };
}

std::vector<std::int64_t> setNumbers(const WorkingExercise& exercise) {
  std::vector<std::int64_t> numbers;
  for (const auto& row : exercise.sets)
    numbers.push_back(row.set_number);
  return numbers;
}

template <class Item>
std::vector<std::string> idsOf(const std::vector<Item>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items)
    ids.push_back(item.id);
  return ids;
}

// Fits days and exercises, which carry `order`; set rows are numbered by `set_number` and have
// setNumbers instead.
template <class Item>
std::vector<std::int64_t> ordersOf(const std::vector<Item>& items) {
  std::vector<std::int64_t> orders;
  for (const auto& item : items)
    orders.push_back(item.order);
  return orders;
}

TEST(WorkingCopyTest, LocalIdsCarryTheTimeAndSevenBase36Characters) {
  const std::string first = newLocalId();
  // regex_match has to cover the whole string, so stray characters before or after the pattern
  // fail too.
  EXPECT_TRUE(std::regex_match(first, std::regex("local-[0-9]{13,}-[0-9a-z]{7}"))) << first;
  // Two ids made back to back can share their time part, so the seven characters must tell them
  // apart.
  EXPECT_NE(first, newLocalId());
  EXPECT_TRUE(isLocalId(first));
  EXPECT_FALSE(isLocalId("3f2c0c1e-8a7b-4c1d-9e2f-0a1b2c3d4e5f"));
}

TEST(WorkingCopyTest, ANewRoutineStartsWithThePreselectedClientSwitchedOn) {
  const WorkingCopy preselected = newWorkingCopy("client-7");
  EXPECT_EQ(preselected.client, "client-7");
  EXPECT_TRUE(preselected.active);
  EXPECT_EQ(preselected.progression_type, "hypertrophy");
  EXPECT_TRUE(preselected.days.empty());
  // A missing client and an empty one must give the same result: a template that starts inactive.
  for (const auto& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
    const WorkingCopy blank = newWorkingCopy(none);
    EXPECT_EQ(blank.client, "");
    EXPECT_FALSE(blank.active);
  }
}

TEST(WorkingCopyTest, ChoosingAClientSetsTheActiveFlagOnlyWhenItCrossesTemplates) {
  // A choice crosses templates when exactly one of `from` and `to` is empty. In the other rows the
  // flag must keep its value, which is why client to client is tried with both true and false.
  struct Case {
    std::string from;
    bool activeBefore;
    std::string to;
    bool activeAfter;
  };
  const std::vector<Case> cases = {
      {"", false, "client-1", true},           // a first client switches it on
      {"client-1", true, "", false},           // templates switch it off
      {"client-1", false, "client-2", false},  // between clients it stays
      {"client-1", true, "client-2", true},   {"", false, "", false},
  };
  for (const auto& c : cases) {
    WorkingCopy copy;
    copy.client = c.from;
    copy.active = c.activeBefore;
    chooseClient(copy, c.to);
    EXPECT_EQ(copy.client, c.to);
    EXPECT_EQ(copy.active, c.activeAfter) << c.from << " -> " << c.to;
  }
}

TEST(WorkingCopyTest, TheDayDialogProposesTheWeekdayAfterTheLastDay) {
  // Weekdays run from 0 for Sunday to 6 for Saturday, so the day after 6 wraps to 0. The proposal
  // is a plain int: even without a weekday to go by, there is one.
  struct Case {
    std::vector<std::optional<std::int64_t>> weekdays;  // of the days so far
    int proposed;
  };
  const std::vector<Case> cases = {
      {{}, 1},                 // the first day: Monday
      {{6}, 0},                // after Saturday comes Sunday
      {{0}, 1},                // after Sunday, Monday
      {{1, 3}, 4},             // only the last day counts
      {{2, std::nullopt}, 1},  // a last day without weekday: Monday
  };
  for (const auto& c : cases) {
    WorkingCopy copy;
    // Every day gets a fresh source and so the id id-1; that does no harm because only the
    // weekdays are read here.
    for (const auto& weekday : c.weekdays)
      addDay(copy, "Day", weekday, countingIds());
    EXPECT_EQ(suggestedWeekdayForNewDay(copy), c.proposed) << c.weekdays.size();
  }
}

TEST(WorkingCopyTest, DaysAreAddedEditedAndDeletedWithTheirOrderAndSelection) {
  WorkingCopy copy;
  auto ids = countingIds();
  // addDay returns the index of the new day, which is also its order.
  EXPECT_EQ(addDay(copy, "Legs", 3, ids), 0u);
  EXPECT_EQ(addDay(copy, "", 5, ids), 1u);
  EXPECT_EQ(addDay(copy, "Push", std::nullopt, ids), 2u);
  EXPECT_EQ(ordersOf(copy.days), (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_TRUE(copy.days[2].exercises.empty());

  // Passing no weekday clears the stored 5 instead of leaving it alone.
  editDay(copy, 1, "Pull", std::nullopt);
  EXPECT_EQ(copy.days[1].day_name, "Pull");
  EXPECT_EQ(copy.days[1].weekday, std::nullopt);

  // Each case starts from three days. Removing 1 while 2 is selected leaves indexes 0 and 1, so
  // the selection drops to 1. Removing 0 while 1 is selected keeps index 1, which now holds the
  // day that was at 2.
  struct Case {
    std::size_t remove;
    std::size_t selected;
    std::size_t selectedAfter;
  };
  // The selection stays where it is unless it falls off the end.
  const std::vector<Case> cases = {{0, 0, 0}, {1, 2, 1}, {2, 2, 1}, {0, 1, 1}};
  for (const auto& c : cases) {
    // Each case deletes from its own copy, so the removals do not add up.
    WorkingCopy three = copy;
    EXPECT_EQ(deleteDay(three, c.remove, c.selected), c.selectedAfter);
    EXPECT_EQ(ordersOf(three.days), (std::vector<std::int64_t>{0, 1}));
  }
  WorkingCopy one;
  addDay(one, "Only", std::nullopt, ids);
  // Deleting the only day still returns 0, so the result is no valid index until the copy is known
  // to have days.
  EXPECT_EQ(deleteDay(one, 0, 0), 0u);
  EXPECT_TRUE(one.days.empty());
}

TEST(WorkingCopyTest, MovingADayInsertsItAtTheTargetAndSelectsThatPosition) {
  struct Case {
    std::size_t from;
    std::size_t to;
    std::vector<std::string> order;
  };
  // The target is the index the day ends up at, counted after it has been taken out. Moving 0 to 2
  // takes out id-1, leaving id-2 and id-3, and puts it back behind both.
  const std::vector<Case> cases = {
      {0, 2, {"id-2", "id-3", "id-1"}},
      {2, 0, {"id-3", "id-1", "id-2"}},
      {1, 2, {"id-1", "id-3", "id-2"}},
  };
  for (const auto& c : cases) {
    WorkingCopy copy;
    // A new source for each case makes the three days id-1 to id-3 every time.
    auto ids = countingIds();
    for (int i = 0; i < 3; ++i)
      addDay(copy, "Day", std::nullopt, ids);
    EXPECT_EQ(moveDay(copy, c.from, c.to), c.to);
    EXPECT_EQ(idsOf(copy.days), c.order);
    EXPECT_EQ(ordersOf(copy.days), (std::vector<std::int64_t>{0, 1, 2}));
  }
  WorkingCopy copy;
  addDay(copy, "Day", std::nullopt, countingIds());
  // Staying in place and a target past the end both count as no move, reported by an empty result
  // instead of an index.
  EXPECT_EQ(moveDay(copy, 0, 0), std::nullopt);
  EXPECT_EQ(moveDay(copy, 0, 4), std::nullopt);
}

TEST(WorkingCopyTest, ANewExerciseHasThreeDefaultRowsAndIsAppendedInOrder) {
  WorkingDay day;
  auto ids = countingIds();
  // The checks through `first` all come before the next addExercise, since growing the vector
  // could invalidate a reference into it.
  const WorkingExercise& first = addExercise(day, ids);
  EXPECT_EQ(first.name, "");
  EXPECT_EQ(first.youtube_url, "");
  EXPECT_EQ(first.notes, "");
  ASSERT_EQ(first.sets.size(), 3u);
  EXPECT_EQ(setNumbers(first), (std::vector<std::int64_t>{1, 2, 3}));
  for (const auto& row : first.sets) {
    EXPECT_EQ(row.reps_text, "10");
    EXPECT_EQ(row.target_weight, "");
    EXPECT_EQ(row.target_rpe, 7);
    EXPECT_EQ(row.rest_seconds, "90");
    EXPECT_EQ(row.set_type, routines::SetType::Working);
    EXPECT_EQ(row.notes, "");
  }
  addExercise(day, ids);
  addExercise(day, ids);
  EXPECT_EQ(ordersOf(day.exercises), (std::vector<std::int64_t>{0, 1, 2}));
  // The id is copied because the exercise that holds it is about to be deleted.
  const std::string middle = day.exercises[1].id;
  deleteExercise(day, middle);
  // The orders 0 and 2 that remain close up to 0 and 1.
  EXPECT_EQ(ordersOf(day.exercises), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(findExercise(day, middle), nullptr);
}

TEST(WorkingCopyTest, ExercisesMoveOnlyWithinTheirDay) {
  WorkingDay day;
  WorkingDay other;
  auto ids = countingIds();
  // The ids are read back instead of written out, so the test does not depend on how many the
  // default rows use up.
  const std::string a = addExercise(day, ids).id;
  const std::string b = addExercise(day, ids).id;
  const std::string c = addExercise(day, ids).id;
  const std::string elsewhere = addExercise(other, ids).id;

  // The moved exercise takes the target's place and the others shift back: a, b, c becomes c, a,
  // b.
  EXPECT_TRUE(moveExercise(day, c, a));
  EXPECT_EQ(idsOf(day.exercises), (std::vector<std::string>{c, a, b}));
  EXPECT_EQ(ordersOf(day.exercises), (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_FALSE(moveExercise(day, a, a));
  EXPECT_FALSE(moveExercise(day, a, elsewhere));  // a drop onto another day's card
  // The two refused moves must leave the order as it was.
  EXPECT_EQ(idsOf(day.exercises), (std::vector<std::string>{c, a, b}));
}

TEST(WorkingCopyTest, AddSetCopiesTheLastRowAndFillsWhatItLacks) {
  struct Case {
    const char* what;
    WorkingSet last;
    WorkingSet expected;  // id and number aside
  };
  // Every field is filled, including the two that must not carry over: the dropset type and the
  // notes.
  WorkingSet full{.reps_text = "8-10",
                  .target_weight = "60 kg",
                  .target_rpe = 9,
                  .rest_seconds = "120",
                  .set_type = routines::SetType::Dropset,
                  .notes = "slow"};
  WorkingSet bare{.reps_text = "",
                  .target_weight = "",
                  .target_rpe = std::nullopt,
                  .rest_seconds = "",
                  .set_type = routines::SetType::Warmup};
  // The expected rows leave out type and notes and so rely on the defaults of WorkingSet. An empty
  // weight stays empty, as it has no default to propose.
  const std::vector<Case> cases = {
      {"a full row is copied, as a working set without notes",
       full,
       {.reps_text = "8-10", .target_weight = "60 kg", .target_rpe = 9, .rest_seconds = "120"}},
      {"RPE none proposes 7, empty reps 10, empty rest 90",
       bare,
       {.reps_text = "10", .target_weight = "", .target_rpe = 7, .rest_seconds = "90"}},
  };
  for (const auto& c : cases) {
    WorkingExercise exercise;
    exercise.sets = {c.last};
    exercise.sets[0].id = "s-1";
    addSetRow(exercise, [] { return std::string("s-2"); });
    ASSERT_EQ(exercise.sets.size(), 2u);
    WorkingSet expected = c.expected;
    expected.id = "s-2";
    expected.set_number = 2;
    // Whole rows are compared, so a field carried over by mistake fails as well.
    EXPECT_EQ(exercise.sets[1], expected) << c.what;
  }
}

TEST(WorkingCopyTest, DuplicatingARowAppendsItWithTheNextNumber) {
  WorkingExercise exercise = newExercise(countingIds());
  exercise.sets[0].reps_text = "5";
  exercise.sets[0].set_type = routines::SetType::Warmup;
  // The copy of row 1 goes to the end as number 4, not next to its original. Unlike addSetRow,
  // duplicating keeps the warmup type.
  duplicateSetRow(exercise, exercise.sets[0].id, [] { return std::string("copy"); });
  ASSERT_EQ(exercise.sets.size(), 4u);
  EXPECT_EQ(exercise.sets[3].id, "copy");
  EXPECT_EQ(exercise.sets[3].set_number, 4);
  EXPECT_EQ(exercise.sets[3].reps_text, "5");
  EXPECT_EQ(exercise.sets[3].set_type, routines::SetType::Warmup);
}

TEST(WorkingCopyTest, DeletingARowRenumbersAndTheLastRowStays) {
  WorkingExercise exercise = newExercise(countingIds());
  const std::string second = exercise.sets[1].id;
  EXPECT_TRUE(deleteSetRow(exercise, second));
  // Rows 1 and 3 remain and are renumbered 1 and 2.
  EXPECT_EQ(setNumbers(exercise), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(findSet(exercise, second), nullptr);
  EXPECT_TRUE(deleteSetRow(exercise, exercise.sets[0].id));
  EXPECT_FALSE(canDeleteSetRow(exercise));
  const std::string last = exercise.sets[0].id;
  // With one row left the deletion is refused and reported as false, so an exercise keeps at least
  // one row.
  EXPECT_FALSE(deleteSetRow(exercise, last));
  ASSERT_EQ(exercise.sets.size(), 1u);
  EXPECT_EQ(exercise.sets[0].set_number, 1);
}

TEST(WorkingCopyTest, AStoredRoutineIsReadIntoTheCopyAsTheBuilderEditsIt) {
  stores::RoutineDetail routine;
  routine.id = "r-1";
  routine.name = "Upper / Lower";
  routine.client_id = "client-1";
  routine.is_active = true;
  routine.progression_type = std::nullopt;
  // This day has a token for a name and no weekday of its own. It must come out with an empty name
  // and weekday 3, so the number in the token is not the weekday number itself.
  stores::RoutineDayView tokenDay;
  tokenDay.id = "d-1";
  tokenDay.day_name = "day-2";
  stores::RoutineDayView legs;
  legs.id = "d-2";
  legs.day_name = "Legs";
  legs.weekday = 3;
  legs.order = 1;
  // Only a count and shared values are given here, no rows. The count of 2 must become two rows,
  // each with the same reps, weight, rest and RPE.
  stores::ExerciseView setless;
  setless.id = "e-1";
  setless.name = "Squat";
  setless.sets = 2;
  setless.reps = "8-10";
  setless.weight = "100 kg";
  setless.rest_seconds = 150;
  setless.target_rpe = 8;
  stores::ExerciseView perSet;
  perSet.id = "e-2";
  perSet.name = "Lunge";
  perSet.youtube_url = "https://youtu.be/x";
  perSet.notes = "knees out";
  perSet.order = 1;
  stores::ExerciseSetView second;
  second.id = "s-2";
  second.set_number = 2;
  second.reps = "12";
  second.set_type = "amrap";
  stores::ExerciseSetView first;
  first.id = "s-1";
  first.set_number = 1;
  first.reps = " 15 ";
  first.target_weight = "20";
  first.target_rpe = 6;
  first.rest_seconds = 60;
  first.set_type = "warmup";
  first.notes = "easy";
  // The rows are handed over in reverse, so the later id check proves that they are sorted by
  // set_number.
  perSet.exercise_sets = {second, first};
  legs.exercises = {setless, perSet};
  routine.routine_days = {tokenDay, legs};

  const WorkingCopy copy = workingCopyOf(routine);
  EXPECT_EQ(copy.name, "Upper / Lower");
  EXPECT_EQ(copy.client, "client-1");
  EXPECT_TRUE(copy.active);
  EXPECT_EQ(copy.progression_type, "hypertrophy");
  ASSERT_EQ(copy.days.size(), 2u);
  EXPECT_EQ(copy.days[0].day_name, "");  // a token is edited through the weekday
  EXPECT_EQ(copy.days[0].weekday, 3);    // "day-2": Wednesday
  EXPECT_EQ(copy.days[1].day_name, "Legs");
  EXPECT_EQ(copy.days[1].weekday, 3);

  const auto& squat = copy.days[1].exercises[0];
  ASSERT_EQ(squat.sets.size(), 2u);  // the expansion of a set-less exercise
  EXPECT_EQ(squat.sets[1].set_number, 2);
  EXPECT_EQ(squat.sets[1].reps_text, "8-10");
  EXPECT_EQ(squat.sets[1].target_weight, "100 kg");
  EXPECT_EQ(squat.sets[1].rest_seconds, "150");
  EXPECT_EQ(squat.sets[1].target_rpe, 8);

  const auto& lunge = copy.days[1].exercises[1];
  EXPECT_EQ(lunge.youtube_url, "https://youtu.be/x");
  EXPECT_EQ(lunge.notes, "knees out");
  EXPECT_EQ(lunge.order, 1);
  ASSERT_EQ(idsOf(lunge.sets), (std::vector<std::string>{"s-1", "s-2"}));
  EXPECT_EQ(lunge.sets[0].reps_text, " 15 ");  // as stored
  EXPECT_EQ(lunge.sets[0].set_type, routines::SetType::Warmup);
  EXPECT_EQ(lunge.sets[0].notes, "easy");
  // The stored type was "amrap"; the builder edits such a row as a working set.
  EXPECT_EQ(lunge.sets[1].set_type, routines::SetType::Working);
  // Values missing from a stored row become empty text; the 90 seconds of a new row are not filled
  // in on reading.
  EXPECT_EQ(lunge.sets[1].rest_seconds, "");
  EXPECT_EQ(lunge.sets[1].target_weight, "");
}

}  // namespace
}  // namespace kovra::ui::screens::routine_builder
