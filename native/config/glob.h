#pragma once

#include <string_view>

namespace kovra::native::config {

// Whether `text` matches `pattern`, where "**" matches any run of characters,
// "*" any run without "/", and every other character itself.
bool globMatches(std::string_view pattern, std::string_view text);

}  // namespace kovra::native::config
