#pragma once

// Typed texts as the routine rules compare and store them.

#include <optional>
#include <string>
#include <string_view>

namespace kovra::routines {

// The trimmed text, or none when nothing is left.
std::optional<std::string> blankToNull(std::string_view text);
std::optional<std::string> blankToNull(const std::optional<std::string>& text);

}  // namespace kovra::routines
