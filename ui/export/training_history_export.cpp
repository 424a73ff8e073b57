/*
 * Lays logged exercises out as a table, one line per entry in the order given, and names its
 * sheet.
 */
#include "ui/export/training_history_export.h"

#include "ui/export/sheet_name.h"

namespace kovra::ui::exports {

namespace {

// Each entry is both the column's key and the end of its header's message key, as in
// "export.headers.date".
constexpr const char* kColumns[] = {
    "date",          "exercise",      "setsProgrammed", "repsProgrammed", "weightProgrammed",
    "setsCompleted", "repsCompleted", "weightUsed",     "difficulty",     "setsDetail"};

}  // namespace

ExportTable trainingHistoryTable(const std::vector<TrainingHistoryRow>& rows,
                                 const routines::MessageLookup& texts) {
  ExportTable table;
  for (const char* key : kColumns)
    table.columns.push_back({key, texts(std::string("export.headers.") + key)});
  table.rows.reserve(rows.size());
  for (const auto& row : rows) {
    // Cells are tied to kColumns by position, so the two lists must change together. Some names
    // differ: setsCompleted takes actualSets, and weightUsed takes actualWeight.
    table.rows.push_back({
        textCell(row.completedAt),
        textCell(row.exerciseName),
        numberCell(row.setsProgrammed),
        textCell(row.repsProgrammed),
        textCell(row.weightProgrammed),
        numberCell(row.actualSets),
        textCell(row.actualReps),
        textCell(row.actualWeight),
        textCell(row.difficultyLevel),
        textCell(row.setsDetail),
    });
  }
  return table;
}

std::string trainingHistorySheetName(std::string_view clientName,
                                     const routines::MessageLookup& texts) {
  return sheetName(clientName, texts("export.exerciseLogs"));
}

}  // namespace kovra::ui::exports
