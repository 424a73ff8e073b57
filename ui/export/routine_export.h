#pragma once

// A routine as it is exported and printed: per day, per exercise, one row per
// set. An exercise without set rows is exported from its summary values, and
// one with nothing to expand as a single set. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "routines/exercise_set.h"
#include "routines/message_lookup.h"
#include "ui/export/export_table.h"

namespace kovra::ui::exports {

struct RoutineExportExercise {
  std::string name{};
  std::optional<std::string> notes{};
  routines::ExerciseSummary summary{};
  std::vector<routines::ExerciseSet> sets{};
};

struct RoutineExportDay {
  std::string dayName{};  // as stored: a typed name or a weekday token
  std::optional<std::int64_t> weekday{};
  std::vector<RoutineExportExercise> exercises{};
};

struct RoutineExport {
  std::string name{};
  std::vector<RoutineExportDay> days{};
};

struct RoutineExportRow {
  std::int64_t setNumber = 1;
  routines::SetType setType = routines::SetType::Working;
  std::string reps;
  std::optional<std::string> weight;
  std::optional<std::int64_t> targetRpe;
  std::optional<std::int64_t> restSeconds;
  // The first row: the exercise's notes, then its set's, joined with " · ".
  std::optional<std::string> notes;

  bool operator==(const RoutineExportRow&) const = default;
};

// The set rows in set-number order, else the expansion of the summary, else one set.
std::vector<RoutineExportRow> exportRows(const RoutineExportExercise& exercise);

// The day's display label, empty when it has neither name nor weekday.
std::string exportDayLabel(const RoutineExportDay& day, const routines::MessageLookup& texts);

// Day, Exercise, Set, Type, Reps, Weight, RPE, Rest (s), Notes.
ExportTable routineTable(const RoutineExport& routine, const routines::MessageLookup& texts);

// The routine's name, or "Routine" in the interface language.
std::string routineSheetName(const RoutineExport& routine, const routines::MessageLookup& texts);

// "<name>.xlsx" / "<name>.csv" from the name as typed, "routine" when empty.
std::string routineFileName(std::string_view typedName, std::string_view extension);

}  // namespace kovra::ui::exports
