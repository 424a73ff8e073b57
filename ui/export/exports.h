#pragma once

// What the screens call to hand the trainer a file or a printed sheet.
//
// An export asks where to save through the native save dialog (offering the
// given file name), builds the file off the interface thread, writes it
// beside the chosen path and renames it into place, so a failure leaves
// nothing behind; then it toasts "Saved <file>" or, on failure, logs the
// failure under `failureLog` and toasts errors.generic. Cancelling the dialog
// does nothing. A history of more than kProgressFromRows rows shows its
// progress in a toast while it is written. Loop thread only.
//
// The client detail's buttons:
//
//   async::spawnDetached(
//       exports::exportTrainingHistory(
//           {.window = window, .toaster = toaster, .texts = texts, .alive = alive_},
//           exports::ExportFormat::Workbook, rows, clientFullName,
//           exports::trainingHistoryFileName(clientFullName, clientId, "xlsx")),
//       "[clientDetail] export");

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async/task.h"
#include "i18n/translator.h"
#include "ui/components/toaster.h"
#include "ui/export/routine_export.h"
#include "ui/export/training_history_row.h"
#include "ui/view/interface.h"

namespace kovra::ui::exports {

enum class ExportFormat { Workbook, Csv };

inline constexpr std::size_t kProgressFromRows = 5000;

struct ExportContext {
  Interface& window;
  components::Toaster& toaster;
  const i18n::Translator& texts;
  // False once the caller is gone: the export then finishes without a word.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// "logs-<client full name, else client id>.<extension>".
std::string trainingHistoryFileName(std::string_view clientFullName, std::string_view clientId,
                                    std::string_view extension);

// The filtered history; the sheet is named after `clientName` (empty: "Exercise Logs").
// Logs "Failed to export logs XLSX:" / "Failed to export logs CSV:".
async::Task<void> exportTrainingHistory(ExportContext context, ExportFormat format,
                                        std::vector<TrainingHistoryRow> rows,
                                        std::string clientName, std::string fileName);

// Logs "Failed to export XLSX:" / "Failed to export CSV:".
async::Task<void> exportRoutine(ExportContext context, ExportFormat format, RoutineExport routine,
                                std::string fileName);

// The platform's print dialog for the routine's sheet; `subtitle` is the client's full name.
void printRoutine(Interface& window, const RoutineExport& routine,
                  const std::optional<std::string>& subtitle, const i18n::Translator& texts);

}  // namespace kovra::ui::exports
