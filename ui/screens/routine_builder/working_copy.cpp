/*
 * Creates working copies, from nothing or from a stored routine, and edits them in place. List
 * position is what counts: `order` follows it from 0 for days and exercises, and is rewritten
 * after a deletion or move. New items take their ids from the IdSource the caller passes, and
 * after a save renameIds swaps the local ids for the stored ones. References and pointers handed
 * out here point into the copy's vectors, so adding, deleting or moving items can invalidate them.
 */
#include "ui/screens/routine_builder/working_copy.h"

#include <algorithm>
#include <chrono>
#include <random>

#include "routines/day_naming.h"

namespace kovra::ui::screens::routine_builder {

namespace {

// Rewrites the whole list, since a move shifts the items between the two positions as well. Counts
// from 0, unlike set numbers.
template <class Item>
void renumberOrder(std::vector<Item>& items) {
  for (std::size_t i = 0; i < items.size(); ++i)
    items[i].order = static_cast<std::int64_t>(i);
}

void renumberSets(WorkingExercise& exercise) {
  for (std::size_t i = 0; i < exercise.sets.size(); ++i)
    exercise.sets[i].set_number = static_cast<std::int64_t>(i + 1);
}

// Takes the item at `from` out and puts it in at `to`.
template <class Item>
void moveItem(std::vector<Item>& items, std::size_t from, std::size_t to) {
  // `to` is the index in the finished list, because the insertion happens after the removal:
  // moving 0 to 2 in A, B, C, D gives B, C, A, D. Both indexes must be below the size; the callers
  // check that.
  Item moved = std::move(items[from]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
}

// Returns the first match, so ids have to be unique within a list for edits to reach the right
// item.
template <class Item>
std::optional<std::size_t> indexOf(const std::vector<Item>& items, std::string_view id) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].id == id)
      return i;
  }
  return std::nullopt;
}

WorkingSet defaultSetRow(std::string id, std::int64_t number) {
  WorkingSet row;
  row.id = std::move(id);
  row.set_number = number;
  return row;
}

// Absent weight, rest and notes become empty text, while an absent RPE stays absent instead of
// taking the default 7. A stored rest of 0 becomes "0", as the test is for presence and not for
// value. The stored set number is kept as it is.
WorkingSet setRowOf(const routines::ExerciseSet& set) {
  return {.id = set.id,
          .set_number = set.setNumber,
          .reps_text = set.reps,
          .target_weight = set.weight.value_or(""),
          .target_rpe = set.targetRpe,
          .rest_seconds = set.restSeconds ? std::to_string(*set.restSeconds) : "",
          .set_type = set.setType,
          .notes = set.notes.value_or("")};
}

}  // namespace

std::string newLocalId() {
  static constexpr std::string_view kBase36 = "0123456789abcdefghijklmnopqrstuvwxyz";
  // One generator per thread, seeded on first use, so threads share no state and need no lock.
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kBase36.size() - 1);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::string id = "local-" + std::to_string(now) + "-";
  // Ids made in the same millisecond differ by these characters alone.
  for (int i = 0; i < 7; ++i)
    id += kBase36[pick(random)];
  return id;
}

// Looks at the prefix alone, which must stay the same as the one newLocalId writes; otherwise
// structureToSave would send local ids to the store as if they were saved ones.
bool isLocalId(std::string_view id) {
  return id.starts_with("local-");
}

WorkingCopy newWorkingCopy(const std::optional<std::string>& clientId) {
  WorkingCopy copy;
  // An empty id counts as no client, leaving an inactive template.
  if (clientId && !clientId->empty()) {
    copy.client = *clientId;
    copy.active = true;
  }
  return copy;
}

WorkingCopy workingCopyOf(const stores::RoutineDetail& routine) {
  WorkingCopy copy;
  copy.name = routine.name;
  copy.client = routine.client_id.value_or("");
  copy.active = routine.is_active;
  // A routine stored without a progression type opens with the first choice, "hypertrophy".
  copy.progression_type = routine.progression_type.value_or(std::string(kProgressionTypes[0]));
  for (const auto& storedDay : routine.routine_days) {
    WorkingDay day;
    day.id = storedDay.id;
    day.day_name = routines::dayNameToEdit(storedDay.day_name);
    // The weekday is read from the name and the weekday together, since a day saved without a name
    // holds a token such as "day-2" in its name.
    day.weekday = routines::readStoredDay(storedDay.day_name, storedDay.weekday).weekday;
    // The size before the push is the day's own index, so order starts at 0 without gaps.
    day.order = static_cast<std::int64_t>(copy.days.size());
    for (const auto& storedExercise : storedDay.exercises) {
      WorkingExercise exercise;
      exercise.id = storedExercise.id;
      exercise.name = storedExercise.name;
      exercise.youtube_url = storedExercise.youtube_url.value_or("");
      exercise.notes = storedExercise.notes.value_or("");
      exercise.order = static_cast<std::int64_t>(day.exercises.size());
      for (const auto& set : stores::editableSetsOf(storedExercise))
        exercise.sets.push_back(setRowOf(set));
      day.exercises.push_back(std::move(exercise));
    }
    copy.days.push_back(std::move(day));
  }
  return copy;
}

void chooseClient(WorkingCopy& copy, const std::string& client) {
  // Compares against the client held so far, so the assignment has to stay last. From none to "a",
  // active goes on; from "a" to "b", it keeps the trainer's setting.
  if (client.empty())
    copy.active = false;
  else if (copy.client.empty())
    copy.active = true;
  copy.client = client;
}

std::size_t addDay(WorkingCopy& copy, std::string name, std::optional<std::int64_t> weekday,
                   const IdSource& newId) {
  WorkingDay day;
  day.id = newId();
  day.day_name = std::move(name);
  day.weekday = weekday;
  day.order = static_cast<std::int64_t>(copy.days.size());
  copy.days.push_back(std::move(day));
  return copy.days.size() - 1;
}

void editDay(WorkingCopy& copy, std::size_t index, std::string name,
             std::optional<std::int64_t> weekday) {
  // An index past the end is ignored, leaving the copy unchanged.
  if (index >= copy.days.size())
    return;
  copy.days[index].day_name = std::move(name);
  copy.days[index].weekday = weekday;
}

std::size_t deleteDay(WorkingCopy& copy, std::size_t index, std::size_t selected) {
  if (index < copy.days.size()) {
    copy.days.erase(copy.days.begin() + static_cast<std::ptrdiff_t>(index));
    renumberOrder(copy.days);
  }
  // Without this return, size() - 1 would wrap round to a huge number for an empty list.
  if (copy.days.empty())
    return 0;
  // Keeps the selected position and pulls it back when it falls off the end: with three days and
  // the last selected, deleting the last gives 1.
  return std::min(selected, copy.days.size() - 1);
}

std::optional<std::size_t> moveDay(WorkingCopy& copy, std::size_t from, std::size_t to) {
  // moveItem does not check its indexes, so both are checked here.
  if (from == to || from >= copy.days.size() || to >= copy.days.size())
    return std::nullopt;
  moveItem(copy.days, from, to);
  renumberOrder(copy.days);
  return to;
}

// Goes by the last day in the list, which need not be the one latest in the week.
int suggestedWeekdayForNewDay(const WorkingCopy& copy) {
  if (copy.days.empty())
    return routines::suggestedWeekday(std::nullopt);
  return routines::suggestedWeekday(copy.days.back().weekday);
}

// Calls newId four times, first for the exercise and then for its three sets; tests that count ids
// rely on this order.
WorkingExercise newExercise(const IdSource& newId) {
  WorkingExercise exercise;
  exercise.id = newId();
  for (std::size_t i = 0; i < kNewExerciseSets; ++i)
    exercise.sets.push_back(defaultSetRow(newId(), static_cast<std::int64_t>(i + 1)));
  return exercise;
}

WorkingExercise& addExercise(WorkingDay& day, const IdSource& newId) {
  WorkingExercise exercise = newExercise(newId);
  exercise.order = static_cast<std::int64_t>(day.exercises.size());
  day.exercises.push_back(std::move(exercise));
  // The reference holds until the day's exercise list next changes.
  return day.exercises.back();
}

void deleteExercise(WorkingDay& day, std::string_view exerciseId) {
  const auto index = indexOf(day.exercises, exerciseId);
  if (!index)
    return;
  day.exercises.erase(day.exercises.begin() + static_cast<std::ptrdiff_t>(*index));
  renumberOrder(day.exercises);
}

// The moved exercise ends at the index the target had. In A, B, C, moving A onto C gives B, C, A,
// and moving C onto A gives C, A, B.
bool moveExercise(WorkingDay& day, std::string_view fromId, std::string_view toId) {
  const auto from = indexOf(day.exercises, fromId);
  const auto to = indexOf(day.exercises, toId);
  if (!from || !to || *from == *to)
    return false;
  moveItem(day.exercises, *from, *to);
  renumberOrder(day.exercises);
  return true;
}

// Starts from the defaults and overwrites what the last row has. After a row with empty reps and
// rest "60", the new one has reps "10" and rest "60". Set type and notes are left at their
// defaults.
WorkingSet nextSetRow(const WorkingExercise& exercise, std::string id) {
  WorkingSet row =
      defaultSetRow(std::move(id), static_cast<std::int64_t>(exercise.sets.size() + 1));
  if (exercise.sets.empty())
    return row;
  const WorkingSet& last = exercise.sets.back();
  row.target_weight = last.target_weight;
  if (!last.reps_text.empty())
    row.reps_text = last.reps_text;
  if (last.target_rpe)
    row.target_rpe = last.target_rpe;
  if (!last.rest_seconds.empty())
    row.rest_seconds = last.rest_seconds;
  return row;
}

void addSetRow(WorkingExercise& exercise, const IdSource& newId) {
  exercise.sets.push_back(nextSetRow(exercise, newId()));
}

void duplicateSetRow(WorkingExercise& exercise, std::string_view setId, const IdSource& newId) {
  const auto index = indexOf(exercise.sets, setId);
  if (!index)
    return;
  // A full copy, set type and notes included, unlike nextSetRow. It is taken by value because
  // push_back may move the rows, and it goes to the end of the list, not next to its source.
  WorkingSet copy = exercise.sets[*index];
  copy.id = newId();
  copy.set_number = static_cast<std::int64_t>(exercise.sets.size() + 1);
  exercise.sets.push_back(std::move(copy));
}

bool canDeleteSetRow(const WorkingExercise& exercise) {
  return exercise.sets.size() > 1;
}

// Also false for an unknown id. The minimum of one row is enforced here as well, so it does not
// depend on the caller asking canDeleteSetRow first.
bool deleteSetRow(WorkingExercise& exercise, std::string_view setId) {
  const auto index = indexOf(exercise.sets, setId);
  if (!index || !canDeleteSetRow(exercise))
    return false;
  exercise.sets.erase(exercise.sets.begin() + static_cast<std::ptrdiff_t>(*index));
  renumberSets(exercise);
  return true;
}

WorkingExercise* findExercise(WorkingDay& day, std::string_view exerciseId) {
  const auto index = indexOf(day.exercises, exerciseId);
  // Points into the vector, so look the item up again after an edit that adds, removes or moves
  // exercises.
  return index ? &day.exercises[*index] : nullptr;
}

WorkingSet* findSet(WorkingExercise& exercise, std::string_view setId) {
  const auto index = indexOf(exercise.sets, setId);
  return index ? &exercise.sets[*index] : nullptr;
}

std::optional<std::size_t> dayIndexOf(const WorkingCopy& copy, std::string_view dayId) {
  return indexOf(copy.days, dayId);
}

// Takes the map that structureToSave fills through `assigned`. Ids not in the map are left alone,
// so a row added after that structure was built keeps its local id for the next save.
void renameIds(WorkingCopy& copy, const std::map<std::string, std::string>& renamed) {
  const auto rename = [&](std::string& id) {
    if (const auto found = renamed.find(id); found != renamed.end())
      id = found->second;
  };
  for (auto& day : copy.days) {
    rename(day.id);
    for (auto& exercise : day.exercises) {
      rename(exercise.id);
      for (auto& set : exercise.sets)
        rename(set.id);
    }
  }
}

}  // namespace kovra::ui::screens::routine_builder
