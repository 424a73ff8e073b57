#pragma once

// What an export holds before it becomes a file: headed columns and rows of
// cells, each a text or a whole number. The same table is written as a
// workbook or as CSV; each format applies the formula guard on its own.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kovra::ui::exports {

// An absent value is empty text, never zero.
using CellValue = std::variant<std::string, std::int64_t>;

inline CellValue textCell(std::optional<std::string> text) {
  return text ? CellValue(std::move(*text)) : CellValue(std::string());
}
inline CellValue numberCell(std::optional<std::int64_t> number) {
  return number ? CellValue(*number) : CellValue(std::string());
}

struct ExportColumn {
  std::string key;
  std::string header;
};

struct ExportTable {
  std::vector<ExportColumn> columns;
  std::vector<std::vector<CellValue>> rows;  // one cell per column
};

// The text a cell shows: the text itself, or the number's digits.
std::string cellText(const CellValue& cell);

// The file: a line of headers, then a line per row; texts through csvField,
// numbers as plain digits.
std::string csvOf(const ExportTable& table);

}  // namespace kovra::ui::exports
