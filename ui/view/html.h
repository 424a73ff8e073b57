#pragma once

// Turning node trees into HTML. Text and attribute values are escaped; tag
// and attribute names must be plain names (letters, digits, "-", "_", ":"),
// and script and style elements, event-handler attributes and srcdoc are
// refused (thrown), since views never render them.
//
// Addresses come from data (a client's picture, a link), so an address
// attribute (href, src, ...) whose scheme is not one a view may link to is
// left out of the element rather than failing the whole render.

#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/view/node.h"

namespace kovra::ui {

class HtmlError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The whole tree as HTML, regions included with their content.
std::string renderHtml(const Node& node);

std::string escapeText(std::string_view text);

// Whether a view may render `address` in href, src and the like: a relative
// address, or one with the scheme http, https, mailto, tel or the
// application's own. The scheme is read as a browser reads it (case,
// surrounding blanks and tabs or line breaks inside do not hide it).
bool isAllowedAddress(std::string_view address);
std::string escapeAttribute(std::string_view value);

}  // namespace kovra::ui
