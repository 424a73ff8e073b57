/*
 * Builds a table from a training history or a routine, asks for a path, writes the file on an
 * offloaded task and reports the outcome in a toast. Both exports build their table first and hand
 * it to deliver, which runs the dialog, the write and the messages in that order. The caller's
 * alive flag is shared by all of these steps and is read again after each wait, before the toaster
 * or the texts are used. Printing takes none of this path: it passes the sheet straight to the
 * window.
 */
#include "ui/export/exports.h"

#include <chrono>
#include <ctime>
#include <filesystem>

#include "base/async/offload.h"
#include "base/async/scheduler.h"
#include "base/files/file_in_place.h"
#include "base/log/log.h"
#include "ui/export/export_table.h"
#include "ui/export/routine_print_sheet.h"
#include "ui/export/training_history_export.h"
#include "ui/export/workbook_writer.h"

namespace kovra::ui::exports {

namespace {

// Shown while a long history is written: one toast, replaced as rows go.
class ProgressToast {
 public:
  // The toaster and the texts are held by reference and may be gone once the alive flag turns
  // false, so clear() reads the flag before touching the toaster.
  ProgressToast(const ExportContext& context, std::size_t total)
      : toaster_(context.toaster), texts_(context.texts), alive_(context.alive), total_(total) {}
  ~ProgressToast() { clear(); }
  ProgressToast(const ProgressToast&) = delete;
  ProgressToast& operator=(const ProgressToast&) = delete;

  void show(std::size_t done) {
    clear();
    // The toast is meant to leave through clear(); the long duration keeps it from timing out
    // between two reports.
    shown_ = toaster_.show(
        components::ToastKind::Info,
        texts_.translate("export.progress", {{"done", static_cast<std::int64_t>(done)},
                                             {"total", static_cast<std::int64_t>(total_)}}),
        {.duration = std::chrono::minutes(10)});
  }
  void clear() {
    // The exchange empties shown_, so a second call, such as the destructor's after deliver has
    // already cleared, dismisses nothing.
    if (shown_ && *alive_)
      toaster_.dismiss(*std::exchange(shown_, std::nullopt));
  }

 private:
  components::Toaster& toaster_;
  const i18n::Translator& texts_;
  std::shared_ptr<bool> alive_;
  std::size_t total_;
  std::optional<components::ToastId> shown_;
};

// The lookup keeps a reference to the translator and must not outlive it. The exports use it
// before their first wait only.
routines::MessageLookup lookupOf(const i18n::Translator& texts) {
  return [&texts](std::string_view key) { return texts.translate(key); };
}

// Forward slashes would make the offered name a path.
std::string offeredName(std::string name) {
  // "Push/Pull.xlsx" is offered as "Push-Pull.xlsx". This touches the suggestion only; the path
  // the trainer picks is used as it is.
  for (char& ch : name) {
    if (ch == '/')
      ch = '-';
  }
  return name;
}

// Returns nullopt when the dialog gives no path or an empty one. The reference parameters stay
// valid across the wait because they live in deliver's frame, which is waiting for this task.
// Exceptions pass through to deliver.
async::Task<std::optional<std::filesystem::path>> askWhereToSave(const ExportContext& context,
                                                                 const std::string& fileName,
                                                                 ExportFormat format) {
  const bool workbook = format == ExportFormat::Workbook;
  native::platform::FileDialogOptions options{
      .mode = native::platform::FileDialogOptions::Mode::Save,
      .title = context.texts.translate(workbook ? "export.exportXlsx" : "common.exportCsv"),
      .defaultPath = offeredName(fileName),
      .filters = {{.name = context.texts.translate(workbook ? "export.workbookFiles"
                                                            : "export.csvFiles"),
                   .extensions = {workbook ? "xlsx" : "csv"}}},
  };
  auto asking = context.window.native().save(std::move(options));
  auto chosen = co_await std::move(asking);
  if (!chosen || chosen->empty())
    co_return std::nullopt;
  co_return std::filesystem::path(*chosen);
}

struct WrittenTable {
  ExportTable table;
  std::string sheetName;
};

// Asks for the path, writes the table there off the loop, and tells the trainer.
async::Task<void> deliver(ExportContext context, ExportFormat format, WrittenTable written,
                          std::string fileName, std::string_view failureLog) {
  const auto alive = context.alive;
  std::optional<std::filesystem::path> target;
  try {
    auto asking = askWhereToSave(context, fileName, format);
    target = co_await std::move(asking);
  } catch (...) {
    log::error(failureLog, std::current_exception());
    if (*alive)
      context.toaster.error(context.texts.translate("errors.generic"));
    co_return;
  }
  // If the caller goes away during the dialog, nothing is written. If it goes away later, during
  // the write, the file is still finished but no toast follows.
  if (!target || !*alive)
    co_return;

  // Counted here because the table is moved away below.
  const std::size_t total = written.table.rows.size();
  auto progress = std::make_shared<ProgressToast>(context, total);
  std::function<void(std::size_t)> report;
  // Exactly 5000 rows show no progress; 5001 do. CSV never does, since csvOf takes no callback.
  if (format == ExportFormat::Workbook && total > kProgressFromRows) {
    progress->show(0);
    // The loop's scheduler is taken here, while still on the loop, because the report is called
    // from the offloaded write and has to post back.
    async::Scheduler* loop = &async::currentScheduler();
    // The weak pointer leaves ownership with deliver. A report still queued when deliver has ended
    // finds no toast and shows nothing over the result.
    std::weak_ptr<ProgressToast> toast = progress;
    report = [loop, toast, alive](std::size_t done) {
      loop->post([toast, alive, done] {
        if (auto shown = toast.lock(); shown && *alive)
          shown->show(done);
      });
    };
  }

  // Shared ownership lets the write keep the rows alive without copying them.
  auto table = std::make_shared<WrittenTable>(std::move(written));
  const std::time_t createdAt =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  auto write = [format, table, path = *target, createdAt, report = std::move(report)] {
    if (format == ExportFormat::Csv) {
      files::writeBytesInPlace(path, csvOf(table->table));
      return;
    }
    // The workbook goes to the partial path passed in, never directly to the chosen one.
    files::writeFileInPlace(path, [&](const std::filesystem::path& partial) {
      writeWorkbook(table->table, partial,
                    {.sheetName = table->sheetName, .createdAt = createdAt, .progress = report});
    });
  };
  bool saved = false;
  try {
    co_await async::offload(std::move(write));
    saved = true;
  } catch (...) {
    // Logged before the alive check, so a failure leaves a trace even when no one is there to see
    // a toast.
    log::error(failureLog, std::current_exception());
  }
  if (!*alive)
    co_return;
  // Progress goes first, so it never stands beside the final message.
  progress->clear();
  if (saved) {
    // Names the file as chosen in the dialog, which may differ from the name offered.
    context.toaster.success(
        context.texts.translate("export.saved", {{"file", target->filename().string()}}));
  } else {
    context.toaster.error(context.texts.translate("errors.generic"));
  }
}

}  // namespace

std::string trainingHistoryFileName(std::string_view clientFullName, std::string_view clientId,
                                    std::string_view extension) {
  const std::string_view who = clientFullName.empty() ? clientId : clientFullName;
  return "logs-" + std::string(who) + "." + std::string(extension);
}

async::Task<void> exportTrainingHistory(ExportContext context, ExportFormat format,
                                        std::vector<TrainingHistoryRow> rows,
                                        std::string clientName, std::string fileName) {
  const auto texts = lookupOf(context.texts);
  WrittenTable written{trainingHistoryTable(rows, texts),
                       trainingHistorySheetName(clientName, texts)};
  // The table holds its own cells by now, so the history isn't kept twice through the dialog and
  // the write.
  rows.clear();
  // deliver keeps this view across its waits, so it must point to text that lives that long, as
  // these literals do.
  const std::string_view failureLog = format == ExportFormat::Workbook
                                          ? "Failed to export logs XLSX:"
                                          : "Failed to export logs CSV:";
  auto delivering = deliver(context, format, std::move(written), std::move(fileName), failureLog);
  co_await std::move(delivering);
}

async::Task<void> exportRoutine(ExportContext context, ExportFormat format, RoutineExport routine,
                                std::string fileName) {
  const auto texts = lookupOf(context.texts);
  WrittenTable written{routineTable(routine, texts), routineSheetName(routine, texts)};
  const std::string_view failureLog =
      format == ExportFormat::Workbook ? "Failed to export XLSX:" : "Failed to export CSV:";
  auto delivering = deliver(context, format, std::move(written), std::move(fileName), failureLog);
  co_await std::move(delivering);
}

void printRoutine(Interface& window, const RoutineExport& routine,
                  const std::optional<std::string>& subtitle, const i18n::Translator& texts) {
  window.print(routinePrintSheet(routine, subtitle, lookupOf(texts)));
}

}  // namespace kovra::ui::exports
