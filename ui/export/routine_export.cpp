/*
 * Turns a routine into the rows, labels and names its exports use. exportRows settles which sets
 * an exercise has, and routineTable runs it for each exercise and adds one line per set. The day
 * label and exercise name are repeated on each line, so a line still makes sense after sorting or
 * filtering. A day without exercises adds no line.
 */
#include "ui/export/routine_export.h"

#include "routines/blank_text.h"
#include "routines/day_naming.h"
#include "routines/set_rules.h"
#include "ui/export/sheet_name.h"

namespace kovra::ui::exports {

namespace {

// The expansion's ids are never shown.
std::string noId() {
  return {};
}

// A single note is returned without the separator, and two absent notes give an absent result.
std::optional<std::string> joinedNotes(const std::optional<std::string>& first,
                                       const std::optional<std::string>& second) {
  if (first && second)
    return *first + " · " + *second;
  return first ? first : second;
}

}  // namespace

std::vector<RoutineExportRow> exportRows(const RoutineExportExercise& exercise) {
  std::vector<routines::ExerciseSet> sets = routines::setsInOrder(exercise.sets);
  if (sets.empty())
    sets = routines::expandSetlessExercise(exercise.summary, noId);
  // The expansion can come back empty. A copy of the summary with its count set to 1 is then
  // expanded, and the caller's summary stays as it was.
  if (sets.empty()) {
    auto once = exercise.summary;
    once.sets = 1;
    sets = routines::expandSetlessExercise(once, noId);
  }
  // Blank notes become absent here, so joinedNotes never puts a separator next to nothing.
  const auto exerciseNotes = routines::blankToNull(exercise.notes);
  std::vector<RoutineExportRow> rows;
  rows.reserve(sets.size());
  for (const auto& set : sets) {
    const auto setNotes = routines::blankToNull(set.notes);
    // rows is still empty while the first row is being built, so the exercise's notes land there
    // alone: with note A on the exercise and B on each of two sets, the rows read "A · B" and "B".
    rows.push_back({.setNumber = set.setNumber,
                    .setType = set.setType,
                    .reps = set.reps,
                    .weight = routines::blankToNull(set.weight),
                    .targetRpe = set.targetRpe,
                    .restSeconds = set.restSeconds,
                    .notes = rows.empty() ? joinedNotes(exerciseNotes, setNotes) : setNotes});
  }
  return rows;
}

std::string exportDayLabel(const RoutineExportDay& day, const routines::MessageLookup& texts) {
  return routines::dayLabel(day.dayName, day.weekday, "", texts);
}

ExportTable routineTable(const RoutineExport& routine, const routines::MessageLookup& texts) {
  ExportTable table;
  // Each pair is the column's key and the last part of its header's message key; the two differ
  // for type and rest. The order must match the cells pushed below, which are tied to their
  // columns by position.
  const std::pair<const char*, const char*> columns[] = {
      {"day", "day"},      {"exercise", "exercise"}, {"set", "set"},
      {"type", "setType"}, {"reps", "reps"},         {"weight", "weight"},
      {"rpe", "rpe"},      {"rest", "restSeconds"},  {"notes", "notes"}};
  for (const auto& [key, header] : columns)
    table.columns.push_back({key, texts(std::string("export.headers.") + header)});
  for (const auto& day : routine.days) {
    const std::string label = exportDayLabel(day, texts);
    for (const auto& exercise : day.exercises) {
      for (const auto& row : exportRows(exercise)) {
        table.rows.push_back({
            textCell(label),
            textCell(exercise.name),
            numberCell(row.setNumber),
            textCell(routines::setTypeText(row.setType, texts)),
            textCell(row.reps),
            textCell(row.weight),
            numberCell(row.targetRpe),
            numberCell(row.restSeconds),
            textCell(row.notes),
        });
      }
    }
  }
  return table;
}

std::string routineSheetName(const RoutineExport& routine, const routines::MessageLookup& texts) {
  return sheetName(routine.name, texts("export.routine"));
}

// The fallback is a fixed word, not a translated one. The dot is added here, so the extension
// comes without it: "Legs" and "csv" give "Legs.csv".
std::string routineFileName(std::string_view typedName, std::string_view extension) {
  std::string name = typedName.empty() ? std::string("routine") : std::string(typedName);
  return name + "." + std::string(extension);
}

}  // namespace kovra::ui::exports
