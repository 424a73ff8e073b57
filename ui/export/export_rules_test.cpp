// The rules every export follows: the formula guard, CSV fields, sheet names,
// column widths, the rows a routine's exercise exports as, and the printed sheet.

#include <gtest/gtest.h>

#include "i18n/catalogs.h"
#include "i18n/translator.h"
#include "ui/export/cell_guard.h"
#include "ui/export/column_widths.h"
#include "ui/export/csv_field.h"
#include "ui/export/routine_export.h"
#include "ui/export/routine_print_sheet.h"
#include "ui/export/sheet_name.h"
#include "ui/export/testing/english_texts.h"
#include "ui/export/workbook_writer.h"
#include "ui/view/html.h"

namespace kovra::ui::exports {
namespace {

using testing::english;
using testing::lookup;

// Only the first character decides: =, +, -, @, tab and carriage return get an apostrophe in
// front. The same signs further in, as in "8-10" or " =1", change nothing, and neither does a
// leading newline or an existing apostrophe.
TEST(CellGuard, QuotesTextsASpreadsheetWouldRun) {
  const std::pair<std::string, std::string> cases[] = {
      {"=2+3", "'=2+3"},        {"+1", "'+1"},   {"-5", "'-5"},  {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},          {"\rx", "'\rx"}, {"", ""},       {"8-10", "8-10"},
      {"a=b", "a=b"},           {" =1", " =1"},  {"\nx", "\nx"}, {"'quoted", "'quoted"},
      {"\u200f=1", "\u200f=1"},  // a right-to-left mark first: no spreadsheet reads a formula
  };
  for (const auto& [text, guarded] : cases)
    EXPECT_EQ(guardCell(text), guarded) << text;
}

// The guard works on parts, not just on the whole field: text after a ";" or a line break is
// checked as if it began a cell. Traced for "8;-2, 3": the part "-2, 3" starts with a minus and
// becomes "'-2, 3", then the comma puts the whole field in quotes. A ";" alone brings no quotes,
// and the apostrophe goes inside them when both apply.
TEST(CsvField, GuardsThenQuotesWhatWouldSplitTheField) {
  const std::pair<std::string, std::string> cases[] = {
      {"8, 10", "\"8, 10\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"=2+3", "'=2+3"},
      {"=A1,B1", "\"'=A1,B1\""},
      {"plain", "plain"},
      {"", ""},
      {"Ана Лебедева", "Ана Лебедева"},
      // Each part a ";" locale reads as a cell of its own.
      {"ok;=1+1", "ok;'=1+1"},
      {"=a;+b;;@c", "'=a;'+b;;'@c"},
      {"8;-2, 3", "\"8;'-2, 3\""},
      {"two\n-lines", "\"two\n'-lines\""},
      {"a\r\n=b", "\"a\r\n'=b\""},
      {"x;\t1", "x;'\t1"},
      {"a;b", "a;b"},
      {";", ";"},
  };
  for (const auto& [text, field] : cases)
    EXPECT_EQ(csvField(text), field) << text;
}

// The limit counts characters, not bytes: "ñandú " is 6 characters, five of them make 30, and one
// more "ñ" fills the 31. Apostrophes around the name go too, and a name with nothing left, such as
// "[]:/", falls back to the second argument.
TEST(SheetName, DropsForbiddenCharactersAndCutsAt31Characters) {
  const std::string forty(40, 'x');
  const std::tuple<std::string, std::string> cases[] = {
      {"Ana: Legs/Push [A]", "Ana LegsPush A"},
      {"", "Exercise Logs"},
      {forty, std::string(31, 'x')},
      {"a\\b?c*d", "abcd"},
      {"[]:/", "Exercise Logs"},
      {"'Ana'", "Ana"},
      {"ñandú ñandú ñandú ñandú ñandú ñandú ñandú", "ñandú ñandú ñandú ñandú ñandú ñ"},
  };
  for (const auto& [name, sheet] : cases)
    EXPECT_EQ(sheetName(name, "Exercise Logs"), sheet) << name;
}

// The width is the longest text plus 2, held within 12 and 60: 10 gives 12, 11 gives 13, 58 gives
// 60, and 59 stays at 60.
TEST(ColumnWidths, StayBetween12And60) {
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 12},  {3, 12},  {10, 12}, {11, 13},
                                                       {30, 32}, {58, 60}, {59, 60}, {40000, 60}};
  for (const auto& [longest, width] : cases)
    EXPECT_EQ(columnWidth(longest), width) << longest;

  // The first column's 70-character cell would need 72 and is held at 60. In the second, the
  // header is the longest text: 15 characters plus 2 give 17, so headers count as well as cells.
  ExportTable table{
      {{"a", "Notes"}, {"b", "Sets Programmed"}},
      {{std::string("ñandú ñandú ñandú"), std::int64_t{3}}, {std::string(70, 'n'), std::string()}}};
  EXPECT_EQ(columnWidths(table), (std::vector<std::size_t>{60, 17}));
}

TEST(WorkbookText, LeavesOutControlCharactersAndCutsAtTheCellLimit) {
  // The literal is split because a hex escape takes in all hex digits after it: "\x01b" would be
  // read as the one character 0x1b. Tab and newline survive while the other two control characters
  // go.
  EXPECT_EQ(workbookText("a\x01"
                         "b\x1f"
                         "c\td\ne"),
            "abc\td\ne");
  // Workbook texts pass the formula guard too, but markup comes back unescaped.
  EXPECT_EQ(workbookText("=1"), "'=1");
  EXPECT_EQ(workbookText("<b>&amp;</b>"), "<b>&amp;</b>");
  const std::string cut = workbookText(std::string(40000, 'x'));
  EXPECT_EQ(cut.size(), kMaxCellCharacters);
  // A cut never splits a character.
  std::string wide;
  // Each "ж" takes two bytes in UTF-8, so this text has 20000 characters in 40000 bytes. It stays
  // whole although the 40000 one-byte characters above were cut: the limit counts characters.
  for (int i = 0; i < 20000; ++i)
    wide += "ж";
  const std::string wideCut = workbookText(wide);
  EXPECT_EQ(wideCut.size(), 2 * 20000u);
  // Doubled to 40000 characters, it is now over the limit, and the cut keeps two bytes for each
  // character kept.
  wide += wide;
  EXPECT_EQ(workbookText(wide).size(), 2 * kMaxCellCharacters);
}

// A working set of weight 60, RPE 8 and 90 seconds' rest. The print test below matches these
// values literally, so changing them here breaks it.
routines::ExerciseSet set(std::int64_t number, std::string reps,
                          std::optional<std::string> notes = std::nullopt) {
  return {.id = "s" + std::to_string(number),
          .setNumber = number,
          .reps = std::move(reps),
          .weight = "60",
          .targetRpe = 8,
          .restSeconds = 90,
          .setType = routines::SetType::Working,
          .notes = std::move(notes)};
}

TEST(ExportRows, ExerciseNotesGoOnTheFirstRowAndSetNotesOnTheirOwn) {
  RoutineExportExercise exercise{.name = "Squat", .notes = "Keep the back straight"};
  // Set 2 is listed before set 1, yet the rows come back in set number order, so the exercise's
  // note lands on set 1.
  exercise.sets = {set(2, "8", "Slow down"), set(1, "10")};
  auto rows = exportRows(exercise);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].setNumber, 1);
  EXPECT_EQ(rows[0].notes, "Keep the back straight");
  EXPECT_EQ(rows[1].notes, "Slow down");

  // When the first set has a note of its own, both share the cell, the exercise's first, joined by
  // " · ".
  exercise.sets = {set(1, "10", "Warm up well"), set(2, "8", "Slow down")};
  rows = exportRows(exercise);
  EXPECT_EQ(rows[0].notes, "Keep the back straight · Warm up well");

  // A note of blanks counts as no note: the row holds nullopt, not empty text.
  exercise.notes = "  ";
  exercise.sets = {set(1, "10"), set(2, "8")};
  rows = exportRows(exercise);
  EXPECT_EQ(rows[0].notes, std::nullopt);
}

TEST(ExportRows, ASetlessExerciseExpandsFromItsSummaryOrAsOneSet) {
  // Without sets, the summary's count gives the number of rows, numbered from 1, and each repeats
  // the summary's values. The blank weight becomes nullopt, as a blank note does.
  RoutineExportExercise older{
      .name = "Row",
      .summary = {.sets = 3, .reps = "8-10", .weight = " ", .restSeconds = 60, .targetRpe = 7}};
  auto rows = exportRows(older);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].setNumber, 3);
  EXPECT_EQ(rows[2].reps, "8-10");
  EXPECT_EQ(rows[2].weight, std::nullopt);
  EXPECT_EQ(rows[2].restSeconds, 60);

  // A count of 0 still yields one row, so the exercise doesn't vanish from the export.
  RoutineExportExercise empty{.name = "Plank", .summary = {.sets = 0, .reps = "30s"}};
  rows = exportRows(empty);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].setNumber, 1);
  EXPECT_EQ(rows[0].reps, "30s");
  EXPECT_EQ(rows[0].setType, routines::SetType::Working);
}

TEST(RoutineFileName, UsesTheNameAsTypedOrRoutine) {
  EXPECT_EQ(routineFileName("Push Pull", "xlsx"), "Push Pull.xlsx");
  EXPECT_EQ(routineFileName("", "csv"), "routine.csv");
}

// The name is empty so that the title has to fall back to "Routine", and the exercise name carries
// markup that must come out escaped. The second set loses its weight, RPE and rest, which the
// sheet shows as dashes.
RoutineExport printedRoutine() {
  RoutineExportExercise squat{.name = "<b>Squat</b> & \"co\"", .notes = "Brace"};
  squat.sets = {set(1, "10"), set(2, "8")};
  squat.sets[1].weight = std::nullopt;
  squat.sets[1].targetRpe = std::nullopt;
  squat.sets[1].restSeconds = std::nullopt;
  return {.name = "", .days = {{.dayName = "day-0", .weekday = 1, .exercises = {squat}}}};
}

TEST(RoutinePrintSheet, ShowsEverySetWithDashesForWhatIsMissing) {
  const Node sheet = routinePrintSheet(printedRoutine(), "Ana López", lookup);
  const std::string html = renderHtml(sheet);
  EXPECT_NE(html.find("<title>Routine</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1 class=\"print-sheet__title\">Routine</h1>"), std::string::npos);
  EXPECT_NE(html.find("Ana López"), std::string::npos);
  EXPECT_NE(html.find(">Monday</h2>"), std::string::npos);
  // The exercise stands once, over both of its rows, escaped.
  EXPECT_NE(html.find("rowspan=\"2\""), std::string::npos);
  // Quotes need no escaping in text; the renderer escapes them in attribute values.
  EXPECT_NE(html.find("&lt;b&gt;Squat&lt;/b&gt; &amp; \"co\""), std::string::npos);
  // The exercise name is the one possible source of this tag, so finding it would mean the name
  // was printed raw.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_NE(
      html.find("<td>60</td><td>8</td><td>90s</td><td class=\"print-sheet__notes\">Brace</td>"),
      std::string::npos);
  // Three dashes stand for the values removed from the second set. The fourth is its note, since
  // "Brace" belongs to the exercise and prints on the first row alone.
  EXPECT_NE(html.find("<td>-</td><td>-</td><td>-</td><td class=\"print-sheet__notes\">-</td>"),
            std::string::npos);
  for (const char* header : {"Exercise", "Set", "Type", "Reps", "Weight", "RPE", "Rest", "Notes"})
    EXPECT_NE(html.find(std::string("<th>") + header + "</th>"), std::string::npos) << header;
}

// Without a client the element is left out altogether, not printed empty.
TEST(RoutinePrintSheet, HasNoSubtitleWithoutAClient) {
  const std::string html = renderHtml(routinePrintSheet(printedRoutine(), std::nullopt, lookup));
  EXPECT_EQ(html.find("print-sheet__subtitle"), std::string::npos);
}

}  // namespace
}  // namespace kovra::ui::exports
