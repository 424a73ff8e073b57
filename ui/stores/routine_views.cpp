/*
 * Converts between three forms of a routine: database records, the views given to screens, and the
 * set and summary types that the set rules work on. The record converters fill one level each and
 * leave child lists empty for the caller to fill. The views are built by position, so the order of
 * the values must follow the order of the struct's fields; two neighbours of the same type could
 * be swapped without a compile error.
 */
#include "ui/stores/routine_views.h"

#include "base/time/iso8601.h"
#include "routines/set_rules.h"
#include "routines/set_type.h"
#include "src/lib/db/tables.h"

namespace kovra::ui::stores {

// Keeps the order and numbers of the view's sets, and turns the type's text back into the enum
// that the rules use.
std::vector<routines::ExerciseSet> storedSetsOf(const ExerciseView& exercise) {
  std::vector<routines::ExerciseSet> sets;
  sets.reserve(exercise.exercise_sets.size());
  for (const auto& set : exercise.exercise_sets) {
    sets.push_back(routines::ExerciseSet{set.id, set.set_number, set.reps, set.target_weight,
                                         set.target_rpe, set.rest_seconds,
                                         routines::setTypeFromStored(set.set_type), set.notes});
  }
  return sets;
}

// Takes the exercise's own columns and does not look at its set list, so the result may differ
// from a summary worked out from the sets.
routines::ExerciseSummary summaryOf(const ExerciseView& exercise) {
  return routines::ExerciseSummary{exercise.sets, exercise.reps, exercise.weight,
                                   exercise.rest_seconds, exercise.target_rpe};
}

// Passes both sources on, because an exercise without stored sets has just its own targets to
// expand from.
std::vector<routines::ExerciseSet> editableSetsOf(const ExerciseView& exercise) {
  return routines::editableSets(storedSetsOf(exercise), summaryOf(exercise));
}

RoutineView routineViewOf(const db::Record& routine) {
  const auto& t = db::routines();
  return RoutineView{routine[t.id],
                     routine[t.trainerId],
                     routine[t.clientId],
                     routine[t.name],
                     routine[t.isActive],
                     routine[t.progressionType],
                     timefmt::formatIso8601(routine[t.createdAt]),
                     timefmt::formatIso8601(routine[t.updatedAt])};
}

// The last value is the empty exercise list; readRoutineTree appends to it later.
RoutineDayView routineDayViewOf(const db::Record& day) {
  const auto& t = db::routineDays();
  return RoutineDayView{day[t.id],      day[t.routineId], day[t.dayName],
                        day[t.weekday], day[t.order],     {}};
}

ExerciseView exerciseViewOf(const db::Record& exercise) {
  const auto& t = db::exercises();
  return ExerciseView{exercise[t.id],         exercise[t.routineDayId], exercise[t.name],
                      exercise[t.youtubeUrl], exercise[t.sets],         exercise[t.reps],
                      exercise[t.weight],     exercise[t.restSeconds],  exercise[t.targetRpe],
                      exercise[t.notes],      exercise[t.order],        {}};
}

ExerciseSetView exerciseSetViewOf(const db::Record& set) {
  const auto& t = db::exerciseSets();
  // The stored text goes to the enum and back to its name, so the view holds one of the names the
  // rules define rather than the column's raw text.
  const routines::SetType type = routines::setTypeFromStored(set[t.setType]);
  return ExerciseSetView{set[t.id],          set[t.exerciseId],
                         set[t.setNumber],   set[t.reps],
                         set[t.weight],      set[t.targetRpe],
                         set[t.restSeconds], std::string(routines::setTypeName(type)),
                         set[t.notes]};
}

}  // namespace kovra::ui::stores
