/*
 * Builds the export and print form of a routine from the working copy, without saving anything.
 * Set fields go through the same conversions as in structureToSave, so a change to those rules has
 * to be made in both places for the sheet to match the saved rows.
 */
#include "ui/screens/routine_builder/routine_for_export.h"

#include "base/text/plain_text.h"
#include "routines/blank_text.h"
#include "routines/day_naming.h"
#include "routines/set_rules.h"
#include "ui/screens/routine_builder/routine_save.h"

namespace kovra::ui::screens::routine_builder {

exports::RoutineExport routineForExport(const WorkingCopy& copy) {
  exports::RoutineExport routine{.name = copy.name};
  for (const auto& day : copy.days) {
    // The weekday is passed on as held here, while structureToSave first puts it through
    // validWeekday.
    exports::RoutineExportDay exported{
        .dayName = routines::dayNameToStore(day.day_name, day.weekday), .weekday = day.weekday};
    for (const auto& exercise : day.exercises) {
      exports::RoutineExportExercise row{
          .name = exercise.name,
          .notes = exercise.notes.empty() ? std::nullopt : std::optional(exercise.notes)};
      for (std::size_t i = 0; i < exercise.sets.size(); ++i) {
        const WorkingSet& set = exercise.sets[i];
        // The number comes from the row's position, so the third row is exported as 3 whatever its
        // set_number says.
        row.sets.push_back({.id = set.id,
                            .setNumber = static_cast<std::int64_t>(i + 1),
                            .reps = std::string(text::trimmed(set.reps_text)),
                            .weight = routines::blankToNull(std::string_view(set.target_weight)),
                            .targetRpe = set.target_rpe,
                            .restSeconds = restSecondsOf(set.rest_seconds),
                            .setType = set.set_type,
                            .notes = routines::blankToNull(std::string_view(set.notes))});
      }
      // Must run after the rows are filled and before the move below empties `row`.
      row.summary = routines::summarizeSets(row.sets);
      exported.exercises.push_back(std::move(row));
    }
    routine.days.push_back(std::move(exported));
  }
  return routine;
}

std::string exportFileName(const WorkingCopy& copy, std::string_view extension) {
  return exports::routineFileName(copy.name, extension);
}

}  // namespace kovra::ui::screens::routine_builder
