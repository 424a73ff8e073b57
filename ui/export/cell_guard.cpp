/*
 * Looks at the first character alone, after ruling out empty text: "-1" becomes "'-1", "8-10"
 * stays.
 */
#include "ui/export/cell_guard.h"

namespace kovra::ui::exports {

std::string guardCell(std::string_view text) {
  if (text.empty())
    return {};
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return "'" + std::string(text);
    default:
      return std::string(text);
  }
}

}  // namespace kovra::ui::exports
