#pragma once

// One CSV field as spreadsheets read it: guarded against formulas, then
// quoted when it holds a comma, a double quote or a line break, with every
// double quote doubled. Pure.

#include <string>
#include <string_view>

namespace kovra::ui::exports {

std::string csvField(std::string_view text);

}  // namespace kovra::ui::exports
