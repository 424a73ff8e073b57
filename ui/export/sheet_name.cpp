/*
 * Reduces a name to one a worksheet can carry by filtering, cutting and then trimming it, in that
 * order.
 */
#include "ui/export/sheet_name.h"

#include "ui/export/utf8_text.h"

namespace kovra::ui::exports {

namespace {

bool forbidden(char ch) {
  switch (ch) {
    case '\\':
    case '/':
    case '?':
    case '*':
    case '[':
    case ']':
    case ':':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string sheetName(std::string_view name, std::string_view fallback) {
  const std::string_view source = name.empty() ? fallback : name;
  std::string kept;
  kept.reserve(source.size());
  for (const char ch : source) {
    if (!forbidden(ch))
      kept += ch;
  }
  std::string cut = firstCharacters(kept, kMaxSheetNameCharacters);
  // Trimming follows the cut because the cut itself can leave an apostrophe at the end. npos means
  // that only apostrophes, or nothing at all, were left.
  const auto first = cut.find_first_not_of('\'');
  if (first == std::string::npos)
    return std::string(fallback);
  cut = cut.substr(first, cut.find_last_not_of('\'') - first + 1);
  return cut;
}

}  // namespace kovra::ui::exports
