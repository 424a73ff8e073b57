/*
 * Tests the save check, the rest parser, the conversion to the stored structure and the failure
 * keys. Most cases start from validCopy, break or change a few fields, and look at the result. Ids
 * come from counters instead of newLocalId, which makes the expected ids predictable and ties some
 * assertions to the order in which ids are drawn.
 */
#include "ui/screens/routine_builder/routine_save.h"

#include <gtest/gtest.h>

namespace kovra::ui::screens::routine_builder {
namespace {

// The count lives inside the returned function, so "u-" yields "u-1", "u-2" and so on. Passing the
// same IdSource by reference continues the count, while a new call to countingIds starts again at
// 1.
IdSource countingIds(const std::string& prefix) {
  return [prefix, n = 0]() mutable { return prefix + std::to_string(++n); };
}

// A copy that passes every check: two days, the second with two exercises.
WorkingCopy validCopy() {
  WorkingCopy copy = newWorkingCopy("client-1");
  copy.name = "  Push Pull  ";
  // The prefix has to begin with "local-" for isLocalId to recognise these ids. The days take 1
  // and 2, then each exercise takes four, one for itself and three for its sets: 3 to 6, 7 to 10
  // and 11 to 14.
  auto ids = countingIds("local-1-");
  addDay(copy, "Push", 1, ids);
  // An empty name passes the day check because the weekday is given.
  addDay(copy, "", 3, ids);
  addExercise(copy.days[0], ids);
  addExercise(copy.days[1], ids);
  addExercise(copy.days[1], ids);
  return copy;
}

// Zero is a rest of its own, distinct from none. " 45 " passes because the ends are trimmed, while
// the space inside "9 0" makes it fail.
TEST(RoutineSaveTest, RestIsSavedOnlyWhenItIsAWholeNumber) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"120", 120},
      {"90.5", std::nullopt},
      {"", std::nullopt},
      {" 45 ", 45},
      {"0", 0},
      {"-5", std::nullopt},
      {"1e3", std::nullopt},
      {"9 0", std::nullopt},
      {"99999999999999999999999", std::nullopt},  // no whole number fits
  };
  for (const auto& [typed, saved] : cases)
    EXPECT_EQ(restSecondsOf(typed), saved) << typed;
}

// Several cases break more than one rule at once, which is what proves the order: the blank name
// is checked with no profile and offline, and the nameless day is checked offline.
TEST(RoutineSaveTest, ChecksRunInSaveOrderAndTheFirstFailureWins) {
  struct Case {
    const char* what;
    std::function<void(WorkingCopy&)> edit;
    bool hasProfile;
    bool online;
    std::optional<SaveRefusal> refusal;
  };
  const auto blankName = [](WorkingCopy& copy) { copy.name = "   "; };
  // Both parts have to go, since a weekday alone is enough for a valid day.
  const auto unnamedDay = [](WorkingCopy& copy) {
    copy.days[0].day_name = " ";
    copy.days[0].weekday = std::nullopt;
  };
  const auto emptyReps = [](WorkingCopy& copy) {
    copy.days[1].exercises[1].sets[2].reps_text = " ";
  };
  // One character over the limit of 20; the next test shows that exactly 20 passes.
  const auto longReps = [](WorkingCopy& copy) {
    copy.days[1].exercises[0].sets[0].reps_text = std::string(21, '8');
  };
  const std::vector<Case> cases = {
      {"valid", [](WorkingCopy&) {}, true, true, std::nullopt},
      {"blank name before everything", blankName, false, false, SaveRefusal::NameRequired},
      {"no profile before days", [&](WorkingCopy& c) { unnamedDay(c); }, false, true,
       SaveRefusal::NoProfile},
      {"a day with neither name nor weekday", unnamedDay, true, false, SaveRefusal::DayNeedsName},
      {"empty reps before offline", emptyReps, true, false, SaveRefusal::RepsInvalid},
      {"reps longer than 20", longReps, true, true, SaveRefusal::RepsInvalid},
      {"offline last", [](WorkingCopy&) {}, true, false, SaveRefusal::Offline},
  };
  for (const auto& c : cases) {
    // A new copy for each case keeps one edit from leaking into the next.
    WorkingCopy copy = validCopy();
    c.edit(copy);
    const auto check = checkBeforeSave(copy, c.hasProfile, c.online);
    EXPECT_EQ(check ? std::optional(check->refusal) : std::nullopt, c.refusal) << c.what;
  }
}

// Two exercises of the second day are bad, in their third and second sets. The first of them in
// list order is reported, and the first day is passed over because its 20 characters are within
// the limit.
TEST(RoutineSaveTest, InvalidRepsPointAtTheFirstSuchExerciseInDayOrder) {
  WorkingCopy copy = validCopy();
  copy.days[1].exercises[1].sets[2].reps_text = "";
  copy.days[1].exercises[0].sets[1].reps_text = std::string(21, 'x');
  copy.days[0].exercises[0].sets[0].reps_text = std::string(20, 'x');  // 20 is allowed
  const auto check = checkBeforeSave(copy, true, true);
  // Stops the test here when there is no result, as the lines below read through the optional.
  ASSERT_TRUE(check);
  EXPECT_EQ(check->refusal, SaveRefusal::RepsInvalid);
  EXPECT_EQ(check->dayIndex, 1u);
  EXPECT_EQ(check->exerciseId, copy.days[1].exercises[0].id);
}

TEST(RoutineSaveTest, TheStructureHasFreshIdsForLocalItemsOnEveryAttempt) {
  WorkingCopy copy = validCopy();
  copy.days[0].id = "3f2c0c1e-stored-day";
  copy.days[0].exercises[0].sets[0].id = "stored-set";
  const auto first = structureToSave(copy, "r-1", countingIds("uuid-a-"));
  const auto second = structureToSave(copy, "r-1", countingIds("uuid-b-"));
  EXPECT_EQ(first.days[0].id, "3f2c0c1e-stored-day");
  EXPECT_EQ(first.days[0].exercises[0].sets[0].id, "stored-set");
  // The first day and its first set keep their stored ids and draw nothing. That leaves 1 for the
  // exercise, 2 and 3 for its other sets, and 4 for the second day.
  EXPECT_EQ(first.days[1].id, "uuid-a-4");
  EXPECT_EQ(second.days[1].id, "uuid-b-4");
  std::map<std::string, std::string> assigned;
  const auto third = structureToSave(copy, "r-1", countingIds("uuid-c-"), &assigned);
  // The map is keyed by the local id still held in the copy, which structureToSave does not
  // change.
  EXPECT_EQ(assigned.at(copy.days[1].id), third.days[1].id);
  EXPECT_EQ(assigned.at(copy.days[1].exercises[0].id), third.days[1].exercises[0].id);
  EXPECT_EQ(assigned.count("stored-set"), 0u);
  // Goes through both structures in full, so a local id left at any level is caught.
  for (const auto* save : {&first, &second}) {
    for (const auto& day : save->days) {
      EXPECT_FALSE(isLocalId(day.id));
      for (const auto& exercise : day.exercises) {
        EXPECT_FALSE(isLocalId(exercise.id));
        for (const auto& set : exercise.sets)
          EXPECT_FALSE(isLocalId(set.id));
      }
    }
  }
}

// One exercise carries most of the odd values, so that a single conversion shows which fields are
// trimmed, which become absent and which are kept. The exercise name keeps its outer spaces, while
// the routine name, reps and set notes lose theirs.
TEST(RoutineSaveTest, TheStructureSavesTheFieldsAsTheRulesStoreThem) {
  WorkingCopy copy = validCopy();
  copy.progression_type = "strength";
  auto& exercise = copy.days[1].exercises[0];
  exercise.name = " Bench <b>\"press\"</b> ";
  exercise.youtube_url = "";
  exercise.notes = "";
  auto& row = exercise.sets[1];
  row.reps_text = "  8-10 ";
  row.target_weight = "  ";
  row.target_rpe = std::nullopt;
  row.rest_seconds = "90.5";
  row.set_type = routines::SetType::Backoff;
  row.notes = " slow ";
  exercise.sets[2].set_number = 17;  // the position decides
  copy.days[1].exercises[1].youtube_url = "javascript:alert(1)";

  const auto save = structureToSave(copy, "r-9", countingIds("u-"));
  EXPECT_EQ(save.routineId, "r-9");
  EXPECT_EQ(save.patch.name, "Push Pull");
  EXPECT_EQ(save.patch.clientId, "client-1");
  EXPECT_TRUE(save.patch.isActive);
  EXPECT_EQ(save.patch.progressionType, "strength");

  // Sizes are asserted before indexing, because a wrong count would make the accesses below run
  // past the end.
  ASSERT_EQ(save.days.size(), 2u);
  EXPECT_EQ(save.days[0].dayName, "Push");
  EXPECT_EQ(save.days[0].weekday, 1);
  EXPECT_EQ(save.days[1].dayName, "day-2");  // an unnamed Wednesday is stored as its token
  EXPECT_EQ(save.days[1].weekday, 3);

  const auto& saved = save.days[1].exercises[0];
  EXPECT_EQ(saved.name, " Bench <b>\"press\"</b> ");  // as typed
  EXPECT_EQ(saved.youtubeUrl, std::nullopt);
  EXPECT_EQ(saved.notes, std::nullopt);
  EXPECT_EQ(save.days[1].exercises[1].youtubeUrl, "javascript:alert(1)");  // kept, never a link
  ASSERT_EQ(saved.sets.size(), 3u);
  EXPECT_EQ(saved.sets[1].setNumber, 2);
  EXPECT_EQ(saved.sets[1].reps, "8-10");
  EXPECT_EQ(saved.sets[1].weight, std::nullopt);
  EXPECT_EQ(saved.sets[1].targetRpe, std::nullopt);
  EXPECT_EQ(saved.sets[1].restSeconds, std::nullopt);
  EXPECT_EQ(saved.sets[1].setType, routines::SetType::Backoff);
  EXPECT_EQ(saved.sets[1].notes, "slow");
  EXPECT_EQ(saved.sets[2].setNumber, 3);
  // This row's rest was not edited, so the default text "90" is read as the number 90.
  EXPECT_EQ(saved.sets[2].restSeconds, 90);

  // The copy was active through its client, so this also shows that choosing the template value
  // switches it off before saving.
  WorkingCopy templateCopy = copy;
  chooseClient(templateCopy, "");
  const auto asTemplate = structureToSave(templateCopy, "r-9", countingIds("u-"));
  EXPECT_EQ(asTemplate.patch.clientId, std::nullopt);
  EXPECT_FALSE(asTemplate.patch.isActive);
}

// Raw text from the backend maps to the generic key instead of becoming a key itself.
TEST(RoutineSaveTest, FailureMessagesMapToTheirToasts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"OFFLINE", "errors.offlineSave"},
      {"ROUTINE_NOT_SYNCED", "errors.saveFailedRetry"},
      {"permission denied for table routines", "errors.generic"},
      {"", "errors.generic"},
  };
  for (const auto& [message, key] : cases)
    EXPECT_EQ(saveFailureMessageKey(message), key) << message;
}

}  // namespace
}  // namespace kovra::ui::screens::routine_builder
