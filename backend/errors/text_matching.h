#pragma once

// Matching of message texts the way the classifiers need it: letter case is ignored for ASCII
// letters only, so bytes of other characters never match a pattern letter.

#include <string>
#include <string_view>

namespace kovra::backend {

std::string asciiLowerCase(std::string_view text);

// Whether `text` contains `lowerCasePattern`, ignoring the letter case of `text`.
bool containsIgnoringCase(std::string_view text, std::string_view lowerCasePattern);

}  // namespace kovra::backend
