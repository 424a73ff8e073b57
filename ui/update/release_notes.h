#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovra::ui::update {

// The notes of an update as list items: one per line, without a leading "-",
// "*" or one to six "#" marker and the blanks around it; blank lines dropped.
std::vector<std::string> releaseNoteItems(std::string_view notes);

}  // namespace kovra::ui::update
