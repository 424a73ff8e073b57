#pragma once

// Typed texts as the routine rules compare and store them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::routines {

// `text` without leading and trailing white space (space, tab, line breaks).
std::string_view trimmed(std::string_view text);

// The trimmed text, or none when nothing is left.
std::optional<std::string> blankToNull(std::string_view text);
std::optional<std::string> blankToNull(const std::optional<std::string>& text);

// Characters (Unicode code points) of UTF-8 text.
std::size_t characterCount(std::string_view text);

}  // namespace kovra::routines
