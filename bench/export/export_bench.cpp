// A long training history as a workbook and as CSV: how long the writing
// takes (building the table, then writing and renaming the file into place)
// and how much memory the process holds while doing it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/files/file_in_place.h"
#include "i18n/catalogs.h"
#include "i18n/translator.h"
#include "tests/support/temp_directory.h"
#include "ui/export/export_table.h"
#include "ui/export/training_history_export.h"
#include "ui/export/workbook_writer.h"

namespace {

using namespace kovra::ui::exports;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 20000;
// An odd count gives the median a true middle value: five sorted times are indexed at 5 / 2 = 2.
constexpr int kRuns = 5;

// Kibibytes of the process's resident memory: now ("VmRSS") or at its peak ("VmHWM").
long memoryKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon keeps a field from matching a longer name that begins the same way. For "VmRSS:
    // 5120 kB", stol skips the blanks after the colon and stops at the unit, giving 5120.
    if (line.starts_with(field + ":"))
      return std::stol(line.substr(field.size() + 1));
  }
  // Reached when the file can't be opened or has no such field; -1 can't be mistaken for a real
  // size.
  return -1;
}

// Builds the same rows on each call, so runs can be compared. The columns cycle with different
// periods, which varies the combinations, and some names hold non-ASCII letters.
std::vector<TrainingHistoryRow> history() {
  const char* exercises[] = {"Bench Press",    "Back Squat", "Romanian Deadlift", "Pull-up",
                             "Overhead Press", "Жим лёжа",   "Sentadilla búlgara"};
  const char* levels[] = {"easy", "medium", "hard"};
  std::vector<TrainingHistoryRow> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    TrainingHistoryRow row;
    row.completedAt =
        "2026-" + std::to_string(1 + i % 12) + "-" + std::to_string(10 + i % 18) + "T07:30:00.000Z";
    row.exerciseName = exercises[i % 7];
    row.setsProgrammed = 3 + i % 3;
    row.repsProgrammed = i % 4 == 0 ? "8-10" : "8";
    row.weightProgrammed = std::to_string(40 + i % 60);
    row.actualSets = 3;
    row.actualReps = "8";
    // One row in 50, 400 of the 20,000, carries text that a spreadsheet could take for a formula,
    // so the export meets such cells too.
    row.actualWeight = i % 50 == 0 ? "=2+3" : std::to_string(40 + i % 60);
    row.difficultyLevel = levels[i % 3];
    row.setsDetail = "10×60 / 8×60 / 6";
    rows.push_back(std::move(row));
  }
  return rows;
}

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's run order alone. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const kovra::i18n::Translator texts(kovra::i18n::loadEmbeddedCatalogs(), "en");
  const auto lookup = [&texts](std::string_view key) { return texts.translate(key); };
  kovra::testing::TempDirectory dir;
  const auto rows = history();
  // Read once the rows exist, so their memory belongs to the baseline and the peak figure below
  // shows what exporting adds.
  const long rssBefore = memoryKiB("VmRSS");

  std::vector<double> workbookMs, csvMs, tableMs;
  std::uintmax_t workbookBytes = 0, csvBytes = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    // Timed alone, to show how much of the workbook time goes into building the table.
    const ExportTable table = trainingHistoryTable(rows, lookup);
    tableMs.push_back(millisecondsSince(start));

    const auto workbook = dir.path() / "history.xlsx";
    start = Clock::now();
    // Built again inside the timed span, because the workbook figure covers building as well as
    // writing.
    const ExportTable built = trainingHistoryTable(rows, lookup);
    kovra::files::writeFileInPlace(workbook, [&](const std::filesystem::path& partial) {
      writeWorkbook(built, partial, {.sheetName = "Ana López", .createdAt = 1790000000});
    });
    workbookMs.push_back(millisecondsSince(start));
    workbookBytes = std::filesystem::file_size(workbook);

    const auto csv = dir.path() / "history.csv";
    start = Clock::now();
    // The table made here is a third one: table and built live until the run ends, so the peak
    // includes them.
    kovra::files::writeBytesInPlace(csv, csvOf(trainingHistoryTable(rows, lookup)));
    csvMs.push_back(millisecondsSince(start));
    csvBytes = std::filesystem::file_size(csv);
  }
  // The tables of the last run are gone here while the rows remain, so this shows what the process
  // keeps after exporting.
  const long rssAfter = memoryKiB("VmRSS");
  // The kernel's high-water mark still reflects the largest moment inside the loop, though that
  // memory may be freed by now.
  const long rssPeak = memoryKiB("VmHWM");

  std::printf("export.history.rows: %d rows\n", kRows);
  std::printf("export.history.table_median: %.1f ms\n", median(tableMs));
  std::printf("export.history.workbook_median: %.1f ms\n", median(workbookMs));
  std::printf("export.history.workbook_max: %.1f ms\n",
              *std::max_element(workbookMs.begin(), workbookMs.end()));
  std::printf("export.history.workbook_size: %.2f MiB\n", workbookBytes / 1048576.0);
  std::printf("export.history.csv_median: %.1f ms\n", median(csvMs));
  std::printf("export.history.csv_size: %.2f MiB\n", csvBytes / 1048576.0);
  std::printf("export.history.rss_with_rows: %.1f MiB\n", rssBefore / 1024.0);
  std::printf("export.history.rss_after: %.1f MiB\n", rssAfter / 1024.0);
  std::printf("export.history.rss_peak: %.1f MiB\n", rssPeak / 1024.0);
  std::printf("export.history.rss_peak_over_rows: %.1f MiB\n", (rssPeak - rssBefore) / 1024.0);
  return 0;
}
