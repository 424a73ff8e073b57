/*
 * Trims a text and turns a blank one into no value.
 */
#include "routines/blank_text.h"

#include "base/text/plain_text.h"

namespace kovra::routines {

std::optional<std::string> blankToNull(std::string_view text) {
  std::string_view kept = text::trimmed(text);
  if (kept.empty())
    return std::nullopt;
  return std::string(kept);
}

std::optional<std::string> blankToNull(const std::optional<std::string>& text) {
  // The explicit view is needed: a std::string converts to either overload's parameter, which
  // would be ambiguous.
  return text ? blankToNull(std::string_view(*text)) : std::nullopt;
}

}  // namespace kovra::routines
