/*
 * Flattens exercise logs into export rows, one per log in the order given, with each log's sets
 * folded into one text and no state kept between calls.
 */
#include "ui/screens/client_detail/history_export.h"

namespace kovra::ui::screens::client_detail {

std::optional<std::string> setsDetailText(const std::vector<stores::SetLogView>& sets) {
  if (sets.empty())
    return std::nullopt;
  std::string text;
  for (const auto& set : sets) {
    // Each set writes at least its reps, so text is empty only before the first set and the
    // separator never leads.
    if (!text.empty())
      text += " / ";
    text += std::to_string(set.actual_reps);
    if (set.actual_weight)
      text += "×" + *set.actual_weight;
  }
  return text;
}

// An empty reps text becomes none, so a row has one form for missing reps rather than two.
exports::TrainingHistoryRow trainingHistoryRowOf(const stores::ExerciseLogView& log) {
  return exports::TrainingHistoryRow{
      .completedAt = log.logged_at,
      .exerciseName = log.exercise_name,
      .setsProgrammed = log.sets_programmed,
      .repsProgrammed = log.reps_programmed,
      .weightProgrammed = log.weight_programmed,
      .actualSets = log.sets_completed,
      .actualReps = log.reps_completed.empty() ? std::nullopt
                                               : std::optional<std::string>(log.reps_completed),
      .actualWeight = log.weight_used,
      .difficultyLevel = log.difficulty_level,
      .setsDetail = setsDetailText(log.set_logs),
  };
}

std::vector<exports::TrainingHistoryRow> trainingHistoryRows(
    const std::vector<stores::ExerciseLogView>& logs) {
  std::vector<exports::TrainingHistoryRow> rows;
  rows.reserve(logs.size());
  for (const auto& log : logs)
    rows.push_back(trainingHistoryRowOf(log));
  return rows;
}

}  // namespace kovra::ui::screens::client_detail
