#pragma once

// Counting and cutting UTF-8 text by characters (code points), never inside one. Pure.

#include <cstddef>
#include <string>
#include <string_view>

namespace kovra::ui::exports {

std::size_t characterCount(std::string_view text);
// The first `count` characters of `text` (all of it when shorter).
std::string firstCharacters(std::string_view text, std::size_t count);

}  // namespace kovra::ui::exports
