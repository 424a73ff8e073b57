/*
 * Measures each column by its longest header or cell in characters, then pads that length and
 * holds it between the two limits.
 */
#include "ui/export/column_widths.h"

#include <algorithm>

#include "ui/export/utf8_text.h"

namespace kovra::ui::exports {

std::size_t columnWidth(std::size_t longestCharacters) {
  // An empty column gives 10 + 2 = 12, 18 characters give 20, and anything from 58 up gives 60.
  return std::min(std::max(longestCharacters, kMinColumnCharacters) + kColumnPadding,
                  kMaxColumnWidth);
}

std::vector<std::size_t> columnWidths(const ExportTable& table) {
  std::vector<std::size_t> longest(table.columns.size(), 0);
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    longest[i] = characterCount(table.columns[i].header);
  for (const auto& row : table.rows) {
    // Cells beyond the header's columns are ignored, and a short row leaves the remaining columns
    // as they were.
    for (std::size_t i = 0; i < row.size() && i < longest.size(); ++i) {
      // Past the widest a column can be, a cell needs no counting.
      if (longest[i] >= kMaxColumnWidth)
        continue;
      longest[i] = std::max(longest[i], characterCount(cellText(row[i])));
    }
  }
  std::vector<std::size_t> widths;
  widths.reserve(longest.size());
  for (const auto length : longest)
    widths.push_back(columnWidth(length));
  return widths;
}

}  // namespace kovra::ui::exports
