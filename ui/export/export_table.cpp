/*
 * Turns the cells of an export table into text, either one at a time for display or joined into a
 * whole CSV file.
 */
#include "ui/export/export_table.h"

#include "ui/export/csv_field.h"

namespace kovra::ui::exports {

std::string cellText(const CellValue& cell) {
  if (const auto* number = std::get_if<std::int64_t>(&cell))
    return std::to_string(*number);
  return std::get<std::string>(cell);
}

std::string csvOf(const ExportTable& table) {
  std::string csv;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0)
      csv += ',';
    csv += csvField(table.columns[i].header);
  }
  for (const auto& row : table.rows) {
    csv += '\n';
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0)
        csv += ',';
      // Numbers bypass the guard: the number -5 is written as -5, while the text "-5" would become
      // "'-5".
      if (const auto* number = std::get_if<std::int64_t>(&row[i]))
        csv += std::to_string(*number);
      else
        csv += csvField(std::get<std::string>(row[i]));
    }
  }
  return csv;
}

}  // namespace kovra::ui::exports
