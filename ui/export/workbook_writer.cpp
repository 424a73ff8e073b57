/*
 * Writes a table to an .xlsx file through libxlsxwriter. writeWorkbook sets up the workbook, its
 * sheet, the column widths and the header, then streams the data rows, passing each text cell
 * through workbookText. check turns the library's error codes into WorkbookError, so the first
 * refusal ends the write. Closing is what assembles the file, so it comes last and its result is
 * checked too.
 */
#include "ui/export/workbook_writer.h"

#include <xlsxwriter.h>

#include <memory>

#include "ui/export/cell_guard.h"
#include "ui/export/column_widths.h"
#include "ui/export/utf8_text.h"

namespace kovra::ui::exports {

namespace {

constexpr lxw_color_t kHeaderFont = 0xFFFFFF;
constexpr lxw_color_t kHeaderFill = 0x3B82F6;
constexpr lxw_color_t kHeaderRule = 0xE5E7EB;

// Closes the workbook when an error leaves writeWorkbook early. The result is dropped, as an
// exception is already under way.
struct CloseWorkbook {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};
using WorkbookPtr = std::unique_ptr<lxw_workbook, CloseWorkbook>;

void check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR)
    throw WorkbookError(std::string(what) + ": " + lxw_strerror(error));
}

// Takes an unsigned char so that the bytes of non-ASCII characters, 0x80 and up, are not read as
// negative numbers and dropped.
bool keptInWorkbook(unsigned char ch) {
  return ch >= 0x20 || ch == '\t' || ch == '\n' || ch == '\r';
}

// The workbook owns the format and frees it on closing. The two align calls set separate
// directions, so the second does not undo the first.
lxw_format* headerFormat(lxw_workbook* workbook) {
  lxw_format* format = workbook_add_format(workbook);
  format_set_bold(format);
  format_set_font_color(format, kHeaderFont);
  format_set_pattern(format, LXW_PATTERN_SOLID);
  format_set_bg_color(format, kHeaderFill);
  format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
  format_set_align(format, LXW_ALIGN_LEFT);
  format_set_bottom(format, LXW_BORDER_THIN);
  format_set_bottom_color(format, kHeaderRule);
  return format;
}

}  // namespace

std::string workbookText(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (const char ch : text) {
    if (keptInWorkbook(static_cast<unsigned char>(ch)))
      kept += ch;
  }
  // Guarding follows the filtering, so guardCell sees the character that will really come first.
  // It precedes the cut, so the limit holds for whatever guardCell returns.
  std::string guarded = guardCell(kept);
  // A text never has more characters than bytes, so one within the limit in bytes needs no cut.
  if (guarded.size() <= kMaxCellCharacters)
    return guarded;
  return firstCharacters(guarded, kMaxCellCharacters);
}

void writeWorkbook(const ExportTable& table, const std::filesystem::path& file,
                   const WorkbookOptions& options) {
  // Rows go to the file as they are written: a long history never sits in
  // memory a second time.
  lxw_workbook_options libraryOptions{};
  // In this mode earlier rows cannot be revisited, so cells must be written from the top row down.
  libraryOptions.constant_memory = LXW_TRUE;
  WorkbookPtr workbook(workbook_new_opt(file.c_str(), &libraryOptions));
  if (!workbook)
    throw WorkbookError("cannot create the workbook");

  // The library wants a C string, and a string_view does not promise a terminating zero.
  std::string creator(kWorkbookCreator);
  lxw_doc_properties properties{};
  properties.author = creator.data();
  properties.created = options.createdAt;
  check(workbook_set_properties(workbook.get(), &properties), "properties");

  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), options.sheetName.c_str());
  if (!sheet)
    throw WorkbookError("the sheet name was refused: " + options.sheetName);
  worksheet_freeze_panes(sheet, 1, 0);

  const auto widths = columnWidths(table);
  for (std::size_t column = 0; column < widths.size(); ++column) {
    const auto at = static_cast<lxw_col_t>(column);
    check(worksheet_set_column(sheet, at, at, static_cast<double>(widths[column]), nullptr),
          "column width");
  }

  lxw_format* header = headerFormat(workbook.get());
  for (std::size_t column = 0; column < table.columns.size(); ++column) {
    check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(column),
                                 table.columns[column].header.c_str(), header),
          "header");
  }

  for (std::size_t row = 0; row < table.rows.size(); ++row) {
    // Row 0 of the sheet holds the header, so table row 0 goes to sheet row 1.
    const auto at = static_cast<lxw_row_t>(row + 1);
    const auto& cells = table.rows[row];
    for (std::size_t column = 0; column < cells.size(); ++column) {
      const auto col = static_cast<lxw_col_t>(column);
      if (const auto* number = std::get_if<std::int64_t>(&cells[column])) {
        // A double holds whole numbers exactly up to 2^53.
        check(worksheet_write_number(sheet, at, col, static_cast<double>(*number), nullptr),
              "number cell");
        continue;
      }
      const std::string text = workbookText(std::get<std::string>(cells[column]));
      // An empty text is an empty cell.
      if (text.empty())
        continue;
      check(worksheet_write_string(sheet, at, col, text.c_str(), nullptr), "text cell");
    }
    // Reports full steps only: 2500 rows give calls at 1000 and 2000.
    if (options.progress && (row + 1) % kProgressStep == 0)
      options.progress(row + 1);
  }

  // release() gives up ownership first, so CloseWorkbook does not close the workbook a second
  // time.
  check(workbook_close(workbook.release()), "writing the workbook");
}

}  // namespace kovra::ui::exports
