#pragma once

// The routine as the builder edits it: everything the trainer types, kept as
// typed until saving, and the edits the builder offers. Items added here get
// local ids ("local-<ms>-<7 base-36 characters>") until a save gives them
// real ones. Pure functions, apart from newLocalId's clock and randomness.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "routines/set_type.h"
#include "ui/stores/routine_views.h"

namespace kovra::ui::screens::routine_builder {

inline constexpr std::array<std::string_view, 5> kProgressionTypes = {
    "hypertrophy", "strength", "endurance", "power", "custom"};
inline constexpr std::array<std::int64_t, 6> kRpeChoices = {5, 6, 7, 8, 9, 10};
inline constexpr std::size_t kNewExerciseSets = 3;
inline constexpr std::string_view kDefaultReps = "10";
inline constexpr std::int64_t kDefaultRpe = 7;
inline constexpr std::string_view kDefaultRest = "90";

struct WorkingSet {
  std::string id{};
  std::int64_t set_number = 1;
  std::string reps_text{kDefaultReps};
  std::string target_weight;
  std::optional<std::int64_t> target_rpe = kDefaultRpe;
  std::string rest_seconds{kDefaultRest};
  routines::SetType set_type = routines::SetType::Working;
  std::string notes{};

  bool operator==(const WorkingSet&) const = default;
};

struct WorkingExercise {
  std::string id;
  std::string name;
  std::string youtube_url;
  std::string notes;
  std::int64_t order = 0;
  std::vector<WorkingSet> sets;

  bool operator==(const WorkingExercise&) const = default;
};

struct WorkingDay {
  std::string id;
  std::string day_name;  // the name to edit: empty for a day known by its weekday only
  std::optional<std::int64_t> weekday;
  std::int64_t order = 0;
  std::vector<WorkingExercise> exercises;

  bool operator==(const WorkingDay&) const = default;
};

struct WorkingCopy {
  std::string name;
  std::string client;  // empty: a template
  bool active = false;
  std::string progression_type{kProgressionTypes[0]};
  std::vector<WorkingDay> days;

  bool operator==(const WorkingCopy&) const = default;
};

using IdSource = std::function<std::string()>;

// "local-" + milliseconds since the epoch + "-" + seven random base-36 characters.
std::string newLocalId();
bool isLocalId(std::string_view id);

// The copy a new routine starts from: `clientId` chosen (and active) when given.
WorkingCopy newWorkingCopy(const std::optional<std::string>& clientId);
// The copy of a stored routine, days, exercises and set rows in stored order.
WorkingCopy workingCopyOf(const stores::RoutineDetail& routine);

// Choosing the template value switches active off, choosing a first client
// switches it on, and moving between clients keeps it.
void chooseClient(WorkingCopy& copy, const std::string& client);

// Appends a day; returns its index (the day to select).
std::size_t addDay(WorkingCopy& copy, std::string name, std::optional<std::int64_t> weekday,
                   const IdSource& newId);
void editDay(WorkingCopy& copy, std::size_t index, std::string name,
             std::optional<std::int64_t> weekday);
// Removes the day; returns the selection afterwards.
std::size_t deleteDay(WorkingCopy& copy, std::size_t index, std::size_t selected);
// Moves the day at `from` to `to`; returns the index to select (`to`), or none
// when nothing moved.
std::optional<std::size_t> moveDay(WorkingCopy& copy, std::size_t from, std::size_t to);
// The weekday the day dialog offers for a new day.
int suggestedWeekdayForNewDay(const WorkingCopy& copy);

// Three default rows, no name, no video, no notes.
WorkingExercise newExercise(const IdSource& newId);
// Appends a new exercise; returns it.
WorkingExercise& addExercise(WorkingDay& day, const IdSource& newId);
void deleteExercise(WorkingDay& day, std::string_view exerciseId);
// Moves within the day; false when either id is not in it or they are the same.
bool moveExercise(WorkingDay& day, std::string_view fromId, std::string_view toId);

// The row "Add Set" appends: the last row's weight, reps, RPE and rest (or the
// defaults where it has none), a working set, no notes.
WorkingSet nextSetRow(const WorkingExercise& exercise, std::string id);
void addSetRow(WorkingExercise& exercise, const IdSource& newId);
void duplicateSetRow(WorkingExercise& exercise, std::string_view setId, const IdSource& newId);
// Whether a row may be deleted: an exercise keeps at least one.
bool canDeleteSetRow(const WorkingExercise& exercise);
// Removes the row and renumbers from 1; false when it was the last one.
bool deleteSetRow(WorkingExercise& exercise, std::string_view setId);

// Lookups; null when absent.
WorkingExercise* findExercise(WorkingDay& day, std::string_view exerciseId);
WorkingSet* findSet(WorkingExercise& exercise, std::string_view setId);
std::optional<std::size_t> dayIndexOf(const WorkingCopy& copy, std::string_view dayId);

// Gives the rows a save stored under new ids those ids (`renamed`: old to new).
void renameIds(WorkingCopy& copy, const std::map<std::string, std::string>& renamed);

}  // namespace kovra::ui::screens::routine_builder
