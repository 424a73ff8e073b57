#include "ui/view/html.h"

#include <algorithm>
#include <array>

#include "base/text/markup_escape.h"
#include "native/platform/window_shell.h"
#include "ui/view/regions.h"

namespace kovra::ui {
namespace {

constexpr std::array<std::string_view, 7> kAddressAttributes = {
    "href", "src", "action", "formaction", "poster", "xlink:href", "data"};
// Attributes holding several addresses: srcset's candidates are separated by
// commas (each an address and a descriptor), ping's addresses by spaces.
constexpr std::array<std::string_view, 2> kAddressListAttributes = {"srcset", "ping"};
constexpr std::array<std::string_view, 4> kLinkableSchemes = {"http", "https", "mailto", "tel"};

constexpr std::array<std::string_view, 8> kVoidElements = {"area", "br",    "col",  "hr",
                                                           "img",  "input", "meta", "wbr"};

bool isPlainName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
  });
}

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), lowerAscii);
  return result;
}

// Names are compared as HTML compares them, without building lowered copies:
// this runs for every element of every render.
bool equalsLowered(std::string_view name, std::string_view lowerName) {
  return name.size() == lowerName.size() &&
         std::equal(name.begin(), name.end(), lowerName.begin(),
                    [](char a, char b) { return lowerAscii(a) == b; });
}

void appendLowered(std::string& out, std::string_view name) {
  for (char c : name)
    out += lowerAscii(c);
}

// Quotes matter only inside attribute values, which are always double-quoted.
void appendEscaped(std::string& out, std::string_view text, bool inAttribute) {
  kovra::text::appendEscapedMarkup(
      out, text,
      inAttribute ? kovra::text::EscapedQuotes::Double : kovra::text::EscapedQuotes::None);
}

template <std::size_t N>
bool containsName(const std::array<std::string_view, N>& lowerNames, std::string_view name) {
  return std::any_of(lowerNames.begin(), lowerNames.end(),
                     [&](std::string_view lowerName) { return equalsLowered(name, lowerName); });
}

bool isAddressAttribute(std::string_view name) {
  return containsName(kAddressAttributes, name);
}

bool isAddressListAttribute(std::string_view name) {
  return containsName(kAddressListAttributes, name);
}

// Every address of a srcset or ping value: each token between blanks and
// commas (a srcset descriptor such as "2x" reads as a relative address).
bool allowsEveryAddress(std::string_view list) {
  constexpr std::string_view kSeparators = " \t\n\r\f,";
  for (std::size_t at = list.find_first_not_of(kSeparators); at != std::string_view::npos;
       at = list.find_first_not_of(kSeparators, at)) {
    const std::size_t end = list.find_first_of(kSeparators, at);
    if (!isAllowedAddress(list.substr(at, end - at)))
      return false;
    at = end;
  }
  return true;
}

// A style attribute may load nothing: no url(), image-set() or @import, and
// no CSS escapes that could spell them.
bool isInertStyle(std::string_view style) {
  const std::string read = lowered(style);
  for (std::string_view loader : {"url(", "image(", "image-set(", "@import", "\\"}) {
    if (read.find(loader) != std::string::npos)
      return false;
  }
  return true;
}

bool isEventHandlerName(std::string_view name) {
  return name.size() >= 2 && lowerAscii(name[0]) == 'o' && lowerAscii(name[1]) == 'n';
}

// What a browser keeps of an address before reading its scheme: no C0
// controls or spaces around it, no tabs or line breaks inside.
std::string browserReading(std::string_view address) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!address.empty() && blank(address.front()))
    address.remove_prefix(1);
  while (!address.empty() && blank(address.back()))
    address.remove_suffix(1);
  std::string kept;
  for (char c : address) {
    if (c != '\t' && c != '\n' && c != '\r')
      kept += c;
  }
  return kept;
}

}  // namespace

bool isAllowedAddress(std::string_view address) {
  const std::string read = browserReading(address);
  const std::size_t end = read.find_first_of(":/?#");
  if (end == std::string::npos || read[end] != ':')
    return true;  // relative
  const std::string scheme = lowered(std::string_view(read).substr(0, end));
  return containsName(kLinkableSchemes, scheme) || scheme == native::platform::kAppScheme;
}

std::string escapeText(std::string_view text) {
  std::string out;
  detail::appendEscapedText(out, text);
  return out;
}

std::string escapeAttribute(std::string_view value) {
  std::string out;
  appendEscaped(out, value, true);
  return out;
}

namespace detail {

void appendEscapedText(std::string& out, std::string_view text) {
  appendEscaped(out, text, false);
}

void writeStartTag(const Node& node, std::string& out, std::string_view regionMarker) {
  const std::string& tag = node.tag();
  if (!isPlainName(tag))
    throw HtmlError("not an element name: " + tag);
  if (equalsLowered(tag, "script") || equalsLowered(tag, "style"))
    throw HtmlError("views do not render " + lowered(tag) + " elements");
  out += '<';
  appendLowered(out, tag);
  for (const auto& [name, value] : node.attributes()) {
    if (!isPlainName(name) || isEventHandlerName(name) || equalsLowered(name, "srcdoc"))
      throw HtmlError("not an attribute a view may render: " + name);
    if (isAddressAttribute(name) && !isAllowedAddress(value))
      continue;
    if (isAddressListAttribute(name) && !allowsEveryAddress(value))
      continue;
    if (equalsLowered(name, "style") && !isInertStyle(value))
      continue;
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value, true);
    out += '"';
  }
  if (!regionMarker.empty()) {
    out += " data-region=\"";
    out += regionMarker;
    out += '"';
  }
  out += '>';
}

bool isVoidElement(const Node& node) {
  return containsName(kVoidElements, node.tag());
}

void writeEndTag(const Node& node, std::string& out) {
  out += "</";
  appendLowered(out, node.tag());
  out += '>';
}

}  // namespace detail

std::string renderHtml(const Node& node) {
  std::string out;
  std::function<void(const Node&)> write = [&](const Node& current) {
    if (current.isText()) {
      detail::appendEscapedText(out, current.content());
      return;
    }
    detail::writeStartTag(current, out, current.isRegion() ? "region" : "");
    if (detail::isVoidElement(current))
      return;
    for (const auto& child : current.children())
      write(child);
    detail::writeEndTag(current, out);
  };
  write(node);
  return out;
}

}  // namespace kovra::ui
