#pragma once

// A client's training history as an export table, and its sheet name. Pure.

#include <string>
#include <string_view>
#include <vector>

#include "routines/message_lookup.h"
#include "ui/export/export_table.h"
#include "ui/export/training_history_row.h"

namespace kovra::ui::exports {

// Date, Exercise, Sets/Reps/Weight Programmed, Sets/Reps Completed, Weight
// Used, Difficulty, Sets logged: one row per logged exercise, values as
// stored, absent ones empty.
ExportTable trainingHistoryTable(const std::vector<TrainingHistoryRow>& rows,
                                 const routines::MessageLookup& texts);

// The client's name, or "Exercise Logs" in the interface language.
std::string trainingHistorySheetName(std::string_view clientName,
                                     const routines::MessageLookup& texts);

}  // namespace kovra::ui::exports
