#pragma once

// What the client detail hands to the exports: one training-history row per
// filtered log, and the file names the exports are saved under.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/export/exports.h"
#include "ui/export/training_history_row.h"
#include "ui/stores/use_exercise_log_store.h"

namespace kovra::ui::screens::client_detail {

// Writes the rows as `fileName`; the workbook's sheet is named after
// `clientName` when it is not empty.
using ExportLogs =
    std::function<void(exports::ExportFormat format, std::vector<exports::TrainingHistoryRow>,
                       std::string clientName, std::string fileName)>;

// Each set's reps, then "×" and the weight when one was logged, joined with
// " / ": "10×60 / 8×60 / 6". None without set logs.
std::optional<std::string> setsDetailText(const std::vector<stores::SetLogView>& sets);

exports::TrainingHistoryRow trainingHistoryRowOf(const stores::ExerciseLogView& log);
std::vector<exports::TrainingHistoryRow> trainingHistoryRows(
    const std::vector<stores::ExerciseLogView>& logs);

}  // namespace kovra::ui::screens::client_detail
