/*
 * Checks the set rules on literal inputs: expanding an exercise without sets, ordering, the
 * derived summary, the length of target reps, stored type names and the JSON for the structure
 * save. The set() helper derives each id from the set number, so tests can assert an order through
 * ids, while CountingIds makes expansion ids predictable and counts the requests. Every test
 * builds its own data, so they can run in any order.
 */
#include "routines/set_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace kovra::routines {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;

// Hands out "id-1", "id-2", ... so that expansions are reproducible.
class CountingIds {
 public:
  IdGenerator generator() {
    // The callable captures this object's address, so the CountingIds must outlive every use of
    // it. Copies of the callable draw from the same counter.
    return [this] { return "id-" + std::to_string(++issued_); };
  }
  // The ids handed out so far, which shows whether an expansion asked for exactly one per set or
  // for none.
  int issued() const { return issued_; }

 private:
  int issued_ = 0;
};

// Two sets with the same number also get the same id, so a test that must tell them apart
// overwrites one. Rest, RPE and notes keep their defaults.
ExerciseSet set(std::int64_t number, SetType type, std::string reps,
                std::optional<std::string> weight = std::nullopt) {
  return ExerciseSet{.id = "set-" + std::to_string(number),
                     .setNumber = number,
                     .reps = std::move(reps),
                     .weight = std::move(weight),
                     .setType = type};
}

TEST(ExpandSetlessExercise, ThreeSetsOfEightToTenBecomeThreeWorkingSets) {
  CountingIds ids;
  // Only the outer blanks of the weight may go: " 40 kg " must come out as "40 kg".
  ExerciseSummary stored{
      .sets = 3, .reps = "8-10", .weight = " 40 kg ", .restSeconds = 90, .targetRpe = 8};
  std::vector<ExerciseSet> sets = expandSetlessExercise(stored, ids.generator());

  // The loop runs over the result's own size, so an empty result would pass it unnoticed without
  // this count.
  ASSERT_EQ(sets.size(), 3u);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    // The index starts at 0 but ids and set numbers at 1, so i = 0 expects "id-1" and set number
    // 1.
    const ExerciseSet expected{.id = "id-" + std::to_string(i + 1),
                               .setNumber = static_cast<std::int64_t>(i + 1),
                               .reps = "8-10",
                               .weight = "40 kg",
                               .targetRpe = 8,
                               .restSeconds = 90,
                               .setType = SetType::Working,
                               .notes = std::nullopt};
    EXPECT_EQ(sets[i], expected) << "set " << i + 1;
  }
}

TEST(ExpandSetlessExercise, LeavesAbsentTargetsEmptyAndBlankWeightNull) {
  CountingIds ids;
  std::vector<ExerciseSet> sets = expandSetlessExercise(
      ExerciseSummary{.sets = 1, .reps = "5", .weight = "  "}, ids.generator());
  // Stops the test before sets[0], which is undefined on an empty vector.
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].weight, std::nullopt);
  EXPECT_EQ(sets[0].restSeconds, std::nullopt);
  EXPECT_EQ(sets[0].targetRpe, std::nullopt);
}

TEST(ExpandSetlessExercise, CreatesNoMoreThanAHundredAndNoneForZeroOrLess) {
  // The rows cover both sides of each bound, 0 and 1 below, 100 and 101 above, and the extremes of
  // the 64-bit range, where arithmetic done before clamping could overflow.
  const struct {
    std::int64_t stored;
    std::size_t expected;
  } cases[] = {
      {0, 0},     {-4, 0},    {std::numeric_limits<std::int64_t>::min(), 0},   {1, 1},
      {100, 100}, {101, 100}, {std::numeric_limits<std::int64_t>::max(), 100},
  };
  for (const auto& c : cases) {
    // A new counter per row, so issued() covers this expansion alone.
    CountingIds ids;
    std::vector<ExerciseSet> sets =
        expandSetlessExercise(ExerciseSummary{.sets = c.stored, .reps = "8"}, ids.generator());
    EXPECT_EQ(sets.size(), c.expected) << c.stored;
    // Ids must be drawn after clamping: a stored 101 asks for 100 ids, not 101.
    EXPECT_EQ(static_cast<std::size_t>(ids.issued()), c.expected) << c.stored;
    // back() needs a non-empty vector. As numbering starts at 1, the last set number equals the
    // count.
    if (!sets.empty()) {
      EXPECT_EQ(sets.back().setNumber, static_cast<std::int64_t>(c.expected));
    }
  }
}

TEST(ExpandSetlessExercise, GivesEverySetAFreshUuidByDefault) {
  // No generator is passed, so the default random one supplies the ids.
  std::vector<ExerciseSet> sets = expandSetlessExercise(ExerciseSummary{.sets = 2, .reps = "8"});
  ASSERT_EQ(sets.size(), 2u);
  // The text form of a UUID is 32 hex digits and 4 hyphens, 36 characters.
  EXPECT_EQ(sets[0].id.size(), 36u);
  EXPECT_NE(sets[0].id, sets[1].id);
}

TEST(EditableSets, StoredSetsInSetNumberOrderWithoutNewIds) {
  CountingIds ids;
  // The summary claims five sets of "5" but three sets are stored; the stored ones win and the
  // summary adds nothing.
  std::vector<ExerciseSet> sets =
      editableSets({set(3, SetType::Backoff, "10"), set(1, SetType::Warmup, "12"),
                    set(2, SetType::Working, "8")},
                   ExerciseSummary{.sets = 5, .reps = "5"}, ids.generator());
  EXPECT_THAT(sets, ElementsAre(Field(&ExerciseSet::id, "set-1"), Field(&ExerciseSet::id, "set-2"),
                                Field(&ExerciseSet::id, "set-3")));
  EXPECT_EQ(ids.issued(), 0);
}

TEST(EditableSets, AnExerciseWithoutSetsEditsAsItsExpansion) {
  CountingIds ids;
  std::vector<ExerciseSet> sets =
      editableSets({}, ExerciseSummary{.sets = 3, .reps = "8-10"}, ids.generator());
  EXPECT_THAT(sets,
              ElementsAre(Field(&ExerciseSet::reps, "8-10"), Field(&ExerciseSet::reps, "8-10"),
                          Field(&ExerciseSet::reps, "8-10")));
}

TEST(SetsInOrder, KeepsTheGivenOrderOfEqualSetNumbers) {
  ExerciseSet first = set(2, SetType::Working, "8");
  ExerciseSet second = set(2, SetType::Working, "6");
  // The helper gave both sets the id "set-2"; without a second name a swap would not show.
  second.id = "set-2b";
  // The input order is 2, 1, 2b and must become 1, 2, 2b. A sort that is not stable could swap the
  // last two.
  std::vector<ExerciseSet> ordered = setsInOrder({first, set(1, SetType::Warmup, "12"), second});
  EXPECT_THAT(ordered,
              ElementsAre(Field(&ExerciseSet::id, "set-1"), Field(&ExerciseSet::id, "set-2"),
                          Field(&ExerciseSet::id, "set-2b")));
}

TEST(SummarizeSets, AWarmUpThenTwoWorkingSetsOfEightIsThreeSetsOfEight) {
  ExerciseSummary summary = summarizeSets({set(1, SetType::Warmup, "12", "20 kg"),
                                           set(2, SetType::Working, " 8 ", " 60 kg "),
                                           set(3, SetType::Working, "8", "60 kg")});
  // The warm-up counts towards the three sets, but its "12" and "20 kg" stay out: set 2 is the
  // first working set, and its values arrive trimmed.
  EXPECT_EQ(summary, (ExerciseSummary{.sets = 3, .reps = "8", .weight = "60 kg"}));
}

TEST(SummarizeSets, TheRepresentativeIsFoundBySetNumberNotListPosition) {
  ExerciseSet later = set(3, SetType::Working, "6");
  later.restSeconds = 180;
  ExerciseSet earlier = set(2, SetType::Working, "8");
  earlier.restSeconds = 120;
  earlier.targetRpe = 9;
  // Set 3 is the first working set in the list, yet set 2 has the lower number, so its 8 reps, 120
  // seconds and RPE 9 are expected.
  ExerciseSummary summary = summarizeSets({later, set(1, SetType::Warmup, "12"), earlier});
  EXPECT_EQ(summary, (ExerciseSummary{.sets = 3, .reps = "8", .restSeconds = 120, .targetRpe = 9}));
}

TEST(SummarizeSets, WithoutAWorkingSetTheFirstSetStandsForTheExercise) {
  ExerciseSummary summary =
      summarizeSets({set(2, SetType::Dropset, "15", "  "), set(1, SetType::Backoff, "10", "50")});
  // Neither set is a working one, so the lowest number decides: set 1, although it is listed
  // second.
  EXPECT_EQ(summary, (ExerciseSummary{.sets = 2, .reps = "10", .weight = "50"}));

  EXPECT_EQ(summarizeSets({set(1, SetType::Dropset, "15", "  ")}).weight, std::nullopt);
}

TEST(SummarizeSets, NoSetsSummariseAsZeroWithEmptyReps) {
  EXPECT_EQ(summarizeSets({}), (ExerciseSummary{.sets = 0, .reps = ""}));
}

TEST(SummarizeSets, AnUnknownStoredTypeCountsAsWorking) {
  // "amrap" is no known type name and reads as Working, so set 2 is chosen ahead of the warm-up.
  ExerciseSummary summary =
      summarizeSets({set(1, SetType::Warmup, "12"), set(2, setTypeFromStored("amrap"), "AMRAP")});
  EXPECT_EQ(summary.reps, "AMRAP");
}

TEST(SetTypeFromStored, KnowsTheFourTypesExactlyAndReadsAnythingElseAsWorking) {
  for (SetType type : kSetTypes)
    EXPECT_EQ(setTypeFromStored(setTypeName(type)), type);
  EXPECT_EQ(setTypeFromStored("dropset"), SetType::Dropset);
  // Matching is exact: a capital, a leading blank or an inner space is enough to miss and fall
  // back to Working.
  for (const char* other : {"", "Warmup", " warmup", "amrap", "drop set"})
    EXPECT_EQ(setTypeFromStored(other), SetType::Working) << other;
}

TEST(IsValidTargetReps, NeedsOneToTwentyCharactersOnceTrimmed) {
  EXPECT_FALSE(isValidTargetReps(""));
  EXPECT_FALSE(isValidTargetReps("   "));
  EXPECT_TRUE(isValidTargetReps("8-10"));
  EXPECT_TRUE(isValidTargetReps(std::string(20, '8')));
  // 23 characters as given, 20 once the two spaces and the tab are trimmed.
  EXPECT_TRUE(isValidTargetReps("  " + std::string(20, '8') + "\t"));
  EXPECT_FALSE(isValidTargetReps(std::string(21, '8')));
  // Twenty of these letters take 40 bytes, so the limit has to count characters; counting bytes
  // would refuse them.
  std::string accented;
  for (int i = 0; i < 20; ++i)
    accented += "é";  // two bytes each
  EXPECT_TRUE(isValidTargetReps(accented));
  EXPECT_FALSE(isValidTargetReps(accented + "é"));
}

TEST(SetsForBackend, SendsSetsInOrderTrimmedWithBlanksAsNull) {
  ExerciseSet warmUp = set(1, SetType::Warmup, " 12 ", "  ");
  warmUp.notes = "  easy  ";
  ExerciseSet working = set(2, SetType::Working, "8-10", " 60 kg ");
  working.targetRpe = 8;
  working.restSeconds = 120;
  working.notes = "   ";

  // The sets go in as 2, 1 and must come out as 1, 2. JSON values are compared, so key order is
  // irrelevant, but each null key must be present.
  nlohmann::json sent = setsForBackend({working, warmUp});
  EXPECT_EQ(sent, nlohmann::json::parse(R"([
    {"id": "set-1", "reps": "12", "weight": null, "targetRpe": null, "restSeconds": null,
     "setType": "warmup", "notes": "easy"},
    {"id": "set-2", "reps": "8-10", "weight": "60 kg", "targetRpe": 8, "restSeconds": 120,
     "setType": "working", "notes": null}
  ])"));
  // A default-constructed json value is null, not an array, so the empty case needs its own check.
  EXPECT_EQ(setsForBackend({}), nlohmann::json::array());
}

}  // namespace
}  // namespace kovra::routines
