#pragma once

// Texts a spreadsheet would otherwise read as a formula get a leading single
// quote, so a client's note such as "=HYPERLINK(...)" stays text. Pure.

#include <string>
#include <string_view>

namespace kovra::ui::exports {

// "'" in front of a text starting with "=", "+", "-", "@", a tab or a carriage
// return; any other text (and empty text) unchanged.
std::string guardCell(std::string_view text);

}  // namespace kovra::ui::exports
