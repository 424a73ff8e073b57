/*
 * Fills named placeholders in a single pass from left to right. Text before each placeholder is
 * copied, then either the parameter's text or the placeholder itself. The position only moves
 * forward through the source text, so the loop ends.
 */
#include "i18n/placeholders.h"

#include <algorithm>

namespace kovra::i18n {
namespace {

constexpr std::string_view kOpen = "{{";
constexpr std::string_view kClose = "}}";

std::string_view trimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos)
    return {};
  std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// With duplicate names the first parameter wins. The pointer refers into the given list.
const Param* findParam(const Params& params, std::string_view name) {
  auto found = std::find_if(params.begin(), params.end(),
                            [name](const Param& param) { return param.name() == name; });
  return found == params.end() ? nullptr : &*found;
}

}  // namespace

std::string fillPlaceholders(std::string_view text, const Params& params) {
  std::string filled;
  filled.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t open = text.find(kOpen, position);
    if (open == std::string_view::npos)
      break;
    std::size_t nameStart = open + kOpen.size();
    std::size_t close = text.find(kClose, nameStart);
    if (close == std::string_view::npos)
      break;
    // In "{{a {{b}}" only the inner pair is a placeholder.
    std::size_t innerOpen = text.find(kOpen, nameStart);
    // For "{{a {{b}}" the inner pair opens at 4, before the close at 7, so "{{a " is copied and
    // the search restarts at 4.
    if (innerOpen != std::string_view::npos && innerOpen < close) {
      filled.append(text.substr(position, innerOpen - position));
      position = innerOpen;
      continue;
    }
    std::size_t end = close + kClose.size();
    filled.append(text.substr(position, open - position));
    // For "{{{name}}}" the name comes out as "{name", which matches no parameter, so the text
    // stays unchanged.
    std::string_view name = trimBlanks(text.substr(nameStart, close - nameStart));
    const Param* param = name.empty() ? nullptr : findParam(params, name);
    if (param) {
      filled.append(param->text());
    } else {
      filled.append(text.substr(open, end - open));
    }
    position = end;
  }
  // Copies what is left: the text after the last placeholder, or everything from the position
  // where an unclosed "{{" ended the loop.
  filled.append(text.substr(std::min(position, text.size())));
  return filled;
}

}  // namespace kovra::i18n
