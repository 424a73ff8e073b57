#pragma once

// Writes an export table as an Office Open XML workbook: one sheet, its first
// row frozen and styled as a header (bold white on blue, a thin light line
// below), columns as wide as their texts. Texts go through the formula guard;
// characters a workbook cannot hold (control characters other than tab and
// line breaks) are left out, and a text longer than a cell holds (32,767
// characters) is cut there. Runs on any thread.

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/export/export_table.h"

namespace kovra::ui::exports {

inline constexpr std::size_t kMaxCellCharacters = 32767;
inline constexpr std::string_view kWorkbookCreator = "Tervala Kovra";

struct WorkbookOptions {
  std::string sheetName;  // already made valid by sheetName()
  std::time_t createdAt = 0;
  // Rows written so far, every kProgressStep rows; called on the writing thread.
  std::function<void(std::size_t rowsWritten)> progress = {};
};

inline constexpr std::size_t kProgressStep = 1000;

class WorkbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a workbook cell: guarded, without control characters, cut to
// the cell limit.
std::string workbookText(std::string_view text);

// Writes the workbook to `file`. Throws WorkbookError when the library
// refuses (the file may then be partly written: callers write to a file of
// their own and remove it).
void writeWorkbook(const ExportTable& table, const std::filesystem::path& file,
                   const WorkbookOptions& options);

}  // namespace kovra::ui::exports
