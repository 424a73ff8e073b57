// Workbooks and CSV files as another program reads them back.

#include <gtest/gtest.h>

#include <fstream>

#include "base/files/file_in_place.h"
#include "i18n/catalogs.h"
#include "i18n/translator.h"
#include "tests/support/temp_directory.h"
#include "ui/export/export_table.h"
#include "ui/export/routine_export.h"
#include "ui/export/testing/english_texts.h"
#include "ui/export/testing/exported_file_reader.h"
#include "ui/export/training_history_export.h"
#include "ui/export/workbook_writer.h"

namespace kovra::ui::exports {
namespace {

using nlohmann::json;
using testing::readExported;

using testing::english;
using testing::lookup;

// A note as hostile as a client can type it.
const std::string kLongNote = std::string(40000, 'n');

// Fills the three fields each row here has; the rest keep their defaults, so a row can go without
// programmed or completed values.
TrainingHistoryRow logged(std::string completedAt, std::string exercise, std::string difficulty) {
  TrainingHistoryRow row;
  row.completedAt = std::move(completedAt);
  row.exerciseName = std::move(exercise);
  row.difficultyLevel = std::move(difficulty);
  return row;
}

// Three rows for three concerns: ordinary values with one formula among them, non-Latin text with
// quotes and a line break but no numbers, and cells that start with guarded characters. The last
// also has markup, a control character and a note of more than 40,000 characters.
std::vector<TrainingHistoryRow> history() {
  auto bench = logged("2026-11-02T07:30:00.000Z", "Bench Press", "hard");
  bench.setsProgrammed = 3;
  bench.repsProgrammed = "8, 10";
  bench.weightProgrammed = "60";
  bench.actualSets = 3;
  bench.actualReps = "8";
  bench.actualWeight = "=2+3";
  bench.setsDetail = "10×60 / 8×60 / 6";
  // Without programmed values.
  auto cyrillic = logged("2026-11-03T07:30:00.000Z", "+Ана \"Жим\"\nлёжа", "easy");
  auto hostile = logged("2026-11-04T07:30:00.000Z", "@cmd|' /C calc'!A0", "medium");
  hostile.actualReps = "-1";
  hostile.actualWeight = "\t9";
  hostile.setsDetail = "\r\u200f<script>alert(1)</script>\x01" + kLongNote;
  return {bench, cyrillic, hostile};
}

class ExportFiles : public ::testing::Test {
 protected:
  // Writes by way of the path that writeFileInPlace() hands in. The file name is fixed, so a
  // second workbook in the same test takes the place of the first; read one before making the
  // next.
  std::filesystem::path workbook(const ExportTable& table, const std::string& sheet) {
    const auto file = dir_.path() / "out.xlsx";
    files::writeFileInPlace(file, [&](const std::filesystem::path& partial) {
      writeWorkbook(table, partial, {.sheetName = sheet, .createdAt = 1790000000});
    });
    return file;
  }
  std::filesystem::path csv(const ExportTable& table) {
    const auto file = dir_.path() / "out.csv";
    files::writeBytesInPlace(file, csvOf(table));
    return file;
  }
  kovra::testing::TempDirectory dir_;
};

TEST_F(ExportFiles, TheHistoryWorkbookHasItsSheetFrozenStyledHeaderAndWidths) {
  const auto read = readExported(
      "workbook",
      workbook(trainingHistoryTable(history(), lookup),
               trainingHistorySheetName("Ana: Legs/Push [A] with a very long name", lookup)));
  // The colon, slash and brackets are dropped, and the rest is cut at 31 characters, the longest
  // sheet name a workbook allows.
  EXPECT_EQ(read["sheets"], json::array({"Ana LegsPush A with a very long"}));
  EXPECT_EQ(read["creator"], "Tervala Kovra");
  // One row stays put and the scrolling part begins at A2, just below the header.
  EXPECT_EQ(read["frozen"]["ySplit"], "1");
  EXPECT_EQ(read["frozen"]["topLeftCell"], "A2");
  EXPECT_EQ(read["frozen"]["state"], "frozen");
  EXPECT_EQ(read["rows"][0], json::array({"Date", "Exercise", "Sets Programmed", "Reps Programmed",
                                          "Weight Programmed", "Sets Completed", "Reps Completed",
                                          "Weight Used", "Difficulty", "Sets logged"}));
  ASSERT_EQ(read["header_styles"].size(), 10u);
  for (const auto& style : read["header_styles"]) {
    EXPECT_EQ(style["bold"], true);
    EXPECT_EQ(style["font_color"], "FFFFFFFF");
    EXPECT_EQ(style["fill_pattern"], "solid");
    EXPECT_EQ(style["fill_color"], "FF3B82F6");
    EXPECT_EQ(style["vertical"], "center");
    EXPECT_EQ(style["horizontal"], "left");
    EXPECT_EQ(style["bottom_style"], "thin");
    EXPECT_EQ(style["bottom_color"], "FFE5E7EB");
  }
  // The header or the longest cell plus 2, at least 12, at most 60.
  // Files store the width in characters plus the font's cell margin (a fraction).
  std::vector<int> widths;
  // The cast to int cuts off the added fraction and leaves whole characters.
  for (const auto& column : read["widths"])
    widths.push_back(static_cast<int>(column["width"].get<double>()));
  // The dates have 24 characters and give 26. The longest exercise name has 18 and gives 20, so
  // the guard's quote is not counted. "Difficulty" has 10 and gives 12, and the long note stops at
  // 60.
  EXPECT_EQ(widths, (std::vector<int>{26, 20, 17, 17, 19, 16, 16, 13, 12, 60}));
}

TEST_F(ExportFiles, TheHistoryWorkbookHoldsTheValuesGuardedAndInert) {
  const auto read =
      readExported("workbook", workbook(trainingHistoryTable(history(), lookup), "Ana"));
  ASSERT_EQ(read["rows"].size(), 4u);
  // Set counts are numbers here, while reps and weights are texts, since "8, 10" is no single
  // number.
  EXPECT_EQ(read["rows"][1], json::array({"2026-11-02T07:30:00.000Z", "Bench Press", 3, "8, 10",
                                          "60", 3, "8", "'=2+3", "hard", "10×60 / 8×60 / 6"}));
  // Without programmed values the cells stay empty, not zero.
  EXPECT_EQ(read["rows"][2],
            json::array({"2026-11-03T07:30:00.000Z", "'+Ана \"Жим\"\nлёжа", nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, "easy"}));
  const auto& hostile = read["rows"][3];
  EXPECT_EQ(hostile[1], "'@cmd|' /C calc'!A0");
  EXPECT_EQ(hostile[6], "'-1");
  EXPECT_EQ(hostile[7], "'\t9");
  // Markup stays text, the control character is gone, the text is cut at the cell limit.
  const std::string detail = hostile[9];
  EXPECT_TRUE(detail.starts_with("'\r\u200f<script>alert(1)</script>nnn")) << detail.substr(0, 40);
  // Counted in characters, not bytes, because the right-to-left mark takes three bytes in UTF-8.
  // The guard's quote counts towards the limit.
  EXPECT_EQ(g_utf8_strlen(detail.c_str(), -1), static_cast<long>(kMaxCellCharacters));
}

TEST_F(ExportFiles, TheHistoryCsvRoundTripsThroughACsvReader) {
  const auto file = csv(trainingHistoryTable(history(), lookup));
  const auto read = readExported("csv", file);
  EXPECT_FALSE(read["bom"]);
  EXPECT_FALSE(read["crlf"]);
  ASSERT_EQ(read["rows"].size(), 4u);
  EXPECT_EQ(read["rows"][0][9], "Sets logged");
  // A CSV has no types, so 3 comes back as "3" and a missing value as empty text.
  EXPECT_EQ(read["rows"][1], json::array({"2026-11-02T07:30:00.000Z", "Bench Press", "3", "8, 10",
                                          "60", "3", "8", "'=2+3", "hard", "10×60 / 8×60 / 6"}));
  EXPECT_EQ(read["rows"][2], json::array({"2026-11-03T07:30:00.000Z", "'+Ана \"Жим\"\nлёжа", "", "",
                                          "", "", "", "", "easy", ""}));
  EXPECT_EQ(read["rows"][3][6], "'-1");
  EXPECT_EQ(read["rows"][3][7], "'\t9");
  // CSV has no cell limit: the whole note, guarded.
  EXPECT_EQ(read["rows"][3][9], "'\r\u200f<script>alert(1)</script>\x01" + kLongNote);

  // Read as raw bytes, because the CSV reader would hide quotes around the headers; none has a
  // comma, so none is quoted.
  std::ifstream in(file, std::ios::binary);
  std::string firstLine;
  std::getline(in, firstLine);
  EXPECT_EQ(firstLine,
            "Date,Exercise,Sets Programmed,Reps Programmed,Weight Programmed,Sets Completed,"
            "Reps Completed,Weight Used,Difficulty,Sets logged");
}

// No cell that either reading of the file gives may start a formula.
TEST_F(ExportFiles, TheCsvHoldsNoFormulaSplitOnCommasOrOnSemicolons) {
  // Formulas stand after a ";" or a line break as well as at the start, so that splitting on ";"
  // would make cells of them.
  auto semicolons = logged("2026-11-05T07:30:00.000Z", "Press;+Push", "medium");
  semicolons.repsProgrammed = "8, 10;-2";
  semicolons.actualWeight = "=1;@SUM(A1)";
  semicolons.setsDetail = "ok;=1+1\n-3 kg\r\n=cmd|' /C calc'!A0";
  auto rows = history();
  rows.push_back(semicolons);
  const auto read = readExported("csv", csv(trainingHistoryTable(rows, lookup)));
  for (const auto* reading : {"rows", "semicolon_rows"}) {
    // Makes sure there is something to check, since the loops below pass on an empty reading. With
    // the header, four rows give at least five.
    ASSERT_GT(read[reading].size(), rows.size()) << reading;
    for (const auto& row : read[reading])
      for (const std::string cell : row)
        EXPECT_TRUE(cell.empty() ||
                    std::string_view("=+-@\t\r").find(cell.front()) == std::string_view::npos)
            << reading << ": " << cell.substr(0, 40);
  }
  // Split on commas, each text is the trainer's, only guarded.
  EXPECT_EQ(read["rows"].back()[3], "8, 10;'-2");
  // Three parts get a quote: those starting with "=1+1", "-3 kg" and "=cmd". The empty part
  // between \r and \n gets none.
  EXPECT_EQ(read["rows"].back()[9], "ok;'=1+1\n'-3 kg\r\n'=cmd|' /C calc'!A0");
}

// Covers one day with full sets, one whose exercise has only a summary, and one with no exercises.
RoutineExport routine() {
  RoutineExportExercise squat{.name = "Squat", .notes = "=HYPERLINK(\"x\")"};
  squat.sets = {{.id = "a",
                 .setNumber = 1,
                 .reps = "12",
                 .weight = "40",
                 .targetRpe = 6,
                 .restSeconds = 60,
                 .setType = routines::SetType::Warmup},
                {.id = "b",
                 .setNumber = 2,
                 .reps = "8, 10",
                 .weight = "-",
                 .targetRpe = {},
                 .restSeconds = {},
                 .setType = routines::SetType::Working,
                 .notes = "Slow"}};
  RoutineExportExercise older{.name = "Row", .summary = {.sets = 2, .reps = "10"}};
  return {.name = "Legs/Push: [A]",
          .days = {{.dayName = "day-0", .weekday = 1, .exercises = {squat}},
                   {.dayName = "Pull", .weekday = 3, .exercises = {older}},
                   {.dayName = "", .weekday = std::nullopt, .exercises = {}}}};
}

TEST_F(ExportFiles, TheRoutineWorkbookHasARowPerSet) {
  const auto read = readExported(
      "workbook", workbook(routineTable(routine(), lookup), routineSheetName(routine(), lookup)));
  EXPECT_EQ(read["sheets"], json::array({"LegsPush A"}));
  // The day "day-0" shows as its weekday alone and "Pull" with its weekday added. The summary of
  // two sets turns into rows 1 and 2, and the empty day gives none. The note of the exercise
  // stands on the first set, which has none of its own.
  EXPECT_EQ(read["rows"], json::parse(R"j([
    ["Day", "Exercise", "Set", "Type", "Reps", "Weight", "RPE", "Rest (s)", "Notes"],
    ["Monday", "Squat", 1, "Warm-up", "12", "40", 6, 60, "'=HYPERLINK(\"x\")"],
    ["Monday", "Squat", 2, "Working", "8, 10", "'-", null, null, "Slow"],
    ["Pull · Wednesday", "Row", 1, "Working", "10"],
    ["Pull · Wednesday", "Row", 2, "Working", "10"]
  ])j"));
  EXPECT_EQ(read["frozen"]["ySplit"], "1");
  EXPECT_EQ(read["header_styles"].size(), 9u);
}

TEST_F(ExportFiles, TheRoutineCsvRoundTrips) {
  const auto read = readExported("csv", csv(routineTable(routine(), lookup)));
  // Each row is filled up to nine fields, where the workbook's rows end at their last value.
  EXPECT_EQ(read["rows"], json::parse(R"j([
    ["Day", "Exercise", "Set", "Type", "Reps", "Weight", "RPE", "Rest (s)", "Notes"],
    ["Monday", "Squat", "1", "Warm-up", "12", "40", "6", "60", "'=HYPERLINK(\"x\")"],
    ["Monday", "Squat", "2", "Working", "8, 10", "'-", "", "", "Slow"],
    ["Pull · Wednesday", "Row", "1", "Working", "10", "", "", "", ""],
    ["Pull · Wednesday", "Row", "2", "Working", "10", "", "", "", ""]
  ])j"));
}

TEST_F(ExportFiles, AnEmptyNameGivesTheFallbackSheet) {
  auto unnamed = routine();
  unnamed.name = "";
  auto read = readExported(
      "workbook", workbook(routineTable(unnamed, lookup), routineSheetName(unnamed, lookup)));
  EXPECT_EQ(read["sheets"], json::array({"Routine"}));
  // The first workbook has been read by now, so it may be written over.
  read = readExported(
      "workbook", workbook(trainingHistoryTable({}, lookup), trainingHistorySheetName("", lookup)));
  EXPECT_EQ(read["sheets"], json::array({"Exercise Logs"}));
  EXPECT_EQ(read["rows"].size(), 1u);
}

TEST_F(ExportFiles, AFailedWriteLeavesNothingBehindAndKeepsWhatWasThere) {
  const auto target = dir_.path() / "kept.csv";
  files::writeBytesInPlace(target, "before");
  // The callback fails before it writes anything, and its error reaches the caller with its type
  // unchanged.
  EXPECT_THROW(
      files::writeFileInPlace(
          target, [](const std::filesystem::path&) { throw WorkbookError("the library refused"); }),
      WorkbookError);
  // One entry means that no partial file is left beside kept.csv.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "before");

  // A missing directory is an error and is not created along the way.
  EXPECT_THROW(files::writeBytesInPlace(dir_.path() / "missing" / "out.csv", "x"),
               files::FileWriteError);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
}

}  // namespace
}  // namespace kovra::ui::exports
