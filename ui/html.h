#pragma once

// Turning node trees into HTML. Text and attribute values are escaped; tag
// and attribute names must be plain names (letters, digits, "-", "_", ":"),
// and script and style elements are refused, since views never render them.

#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/node.h"

namespace kovra::ui {

class HtmlError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The whole tree as HTML, regions included with their content.
std::string renderHtml(const Node& node);

std::string escapeText(std::string_view text);
std::string escapeAttribute(std::string_view value);

}  // namespace kovra::ui
