#pragma once

// Routines as the routine store hands them to screens: the routine, and its
// detail with days, exercises and sets in order. Field names are the
// mirror's columns; times are ISO 8601 text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "routines/exercise_set.h"
#include "src/lib/db/query.h"

namespace kovra::ui::stores {

struct RoutineView {
  std::string id;
  std::string trainer_id;
  std::optional<std::string> client_id;  // none: a template
  std::string name;
  bool is_active = false;
  std::optional<std::string> progression_type;
  std::string created_at;
  std::string updated_at;

  bool operator==(const RoutineView&) const = default;
};

struct ExerciseSetView {
  std::string id;
  std::string exercise_id;
  std::int64_t set_number = 0;
  std::string reps;
  std::optional<std::string> target_weight;
  std::optional<std::int64_t> target_rpe;
  std::optional<std::int64_t> rest_seconds;
  std::string set_type;  // "warmup", "working", "dropset" or "backoff"
  std::optional<std::string> notes;

  bool operator==(const ExerciseSetView&) const = default;
};

struct ExerciseView {
  std::string id;
  std::string routine_day_id;
  std::string name;
  std::optional<std::string> youtube_url;
  std::int64_t sets = 0;
  std::string reps;
  std::optional<std::string> weight;
  std::optional<std::int64_t> rest_seconds;
  std::optional<std::int64_t> target_rpe;
  std::optional<std::string> notes;
  std::int64_t order = 0;
  std::vector<ExerciseSetView> exercise_sets;  // by set number

  bool operator==(const ExerciseView&) const = default;
};

struct RoutineDayView {
  std::string id;
  std::string routine_id;
  std::string day_name;
  std::optional<std::int64_t> weekday;  // as stored; the day rules decide what counts
  std::int64_t order = 0;
  std::vector<ExerciseView> exercises;  // by order

  bool operator==(const RoutineDayView&) const = default;
};

struct RoutineDetail : RoutineView {
  std::vector<RoutineDayView> routine_days;  // by order

  bool operator==(const RoutineDetail&) const = default;
};

// The per-set rules' view of an exercise: its stored sets and its own targets.
std::vector<routines::ExerciseSet> storedSetsOf(const ExerciseView& exercise);
routines::ExerciseSummary summaryOf(const ExerciseView& exercise);
// The sets the builder edits: the stored ones in order, else the expansion of
// an exercise from before per-set programming.
std::vector<routines::ExerciseSet> editableSetsOf(const ExerciseView& exercise);

RoutineView routineViewOf(const db::Record& routine);
RoutineDayView routineDayViewOf(const db::Record& day);
ExerciseView exerciseViewOf(const db::Record& exercise);
ExerciseSetView exerciseSetViewOf(const db::Record& set);

}  // namespace kovra::ui::stores
