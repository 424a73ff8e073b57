#pragma once

// Typed text as forms and settings read it.

#include <cstddef>
#include <string_view>

namespace kovra::text {

// `text` without leading and trailing white space (space, tab, line breaks).
std::string_view trimmed(std::string_view text);

// Characters (Unicode code points) of UTF-8 text: "ñandú" is five long.
std::size_t characterCount(std::string_view text);

}  // namespace kovra::text
