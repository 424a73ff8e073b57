/*
 * Copies text in runs and replaces only the characters that the chosen quote mode lists.
 */
#include "base/text/markup_escape.h"

namespace kovra::text {
namespace {

std::string_view specialCharacters(EscapedQuotes quotes) {
  switch (quotes) {
    case EscapedQuotes::None:
      return "&<>";
    case EscapedQuotes::Double:
      return "&<>\"";
    case EscapedQuotes::DoubleAndSingle:
      return "&<>\"'";
  }
  return "&<>\"'";
}

std::string_view entityOf(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    // Only the single quote gets here, because the caller passes characters found in the special
    // set. A character added to that set needs its own case, or it would come out as this entity.
    default:
      return "&apos;";
  }
}

}  // namespace

void appendEscapedMarkup(std::string& out, std::string_view text, EscapedQuotes quotes) {
  const std::string_view special = specialCharacters(quotes);
  std::size_t at = 0;
  for (std::size_t next = text.find_first_of(special); next != std::string_view::npos;
       next = text.find_first_of(special, at)) {
    // For "a<b" this copies "a", the entity follows, and the append after the loop adds "b".
    out.append(text, at, next - at);
    out += entityOf(text[next]);
    at = next + 1;
  }
  out.append(text, at);
}

std::string escapedMarkup(std::string_view text, EscapedQuotes quotes) {
  std::string out;
  out.reserve(text.size());
  appendEscapedMarkup(out, text, quotes);
  return out;
}

}  // namespace kovra::text
