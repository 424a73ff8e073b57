#pragma once

// Column widths of a workbook sheet, in characters. Pure.

#include <cstddef>
#include <vector>

#include "ui/export/export_table.h"

namespace kovra::ui::exports {

inline constexpr std::size_t kMinColumnCharacters = 10;
inline constexpr std::size_t kColumnPadding = 2;
inline constexpr std::size_t kMaxColumnWidth = 60;

// The longest non-empty cell text (at least 10) plus 2, at most 60.
std::size_t columnWidth(std::size_t longestCharacters);

// Per column of `table`, headers included.
std::vector<std::size_t> columnWidths(const ExportTable& table);

}  // namespace kovra::ui::exports
