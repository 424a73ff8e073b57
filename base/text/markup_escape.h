#pragma once

// Text placed in HTML or XML-like markup, so that it reads as the characters
// it holds: a "<" or "&" never starts a tag or an entity.

#include <string>
#include <string_view>

namespace kovra::text {

// Which quotes become entities besides & < >: none in element text, the
// double quote inside double-quoted attribute values, both where the reader
// is not known.
enum class EscapedQuotes { None, Double, DoubleAndSingle };

void appendEscapedMarkup(std::string& out, std::string_view text, EscapedQuotes quotes);
std::string escapedMarkup(std::string_view text, EscapedQuotes quotes);

}  // namespace kovra::text
