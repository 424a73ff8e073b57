#pragma once

// One CSV field as spreadsheets read it: guarded against formulas, then
// quoted when it holds a comma, a double quote or a line break, with every
// double quote doubled. Pure.
//
// Spreadsheets in locales whose list separator is ";" (Spanish, Italian) split
// a line on ";" and end a row at every line break, ignoring quotes that do not
// open a cell of theirs; so every part of the text after a ";" or a line break
// is guarded as a cell of its own.

#include <string>
#include <string_view>

namespace kovra::ui::exports {

std::string csvField(std::string_view text);

}  // namespace kovra::ui::exports
