#include "ui/export/csv_field.h"

#include "ui/export/cell_guard.h"

namespace kovra::ui::exports {

std::string csvField(std::string_view text) {
  std::string guarded = guardCell(text);
  if (guarded.find_first_of(",\"\r\n") == std::string::npos)
    return guarded;
  std::string quoted = "\"";
  quoted.reserve(guarded.size() + 2);
  for (const char ch : guarded) {
    if (ch == '"')
      quoted += '"';
    quoted += ch;
  }
  quoted += '"';
  return quoted;
}

}  // namespace kovra::ui::exports
