#include "ui/view/html.h"

#include <algorithm>
#include <array>

#include "native/platform/window_shell.h"
#include "ui/view/regions.h"

namespace kovra::ui {
namespace {

constexpr std::array<std::string_view, 6> kAddressAttributes = {
    "href", "src", "action", "formaction", "poster", "xlink:href"};
constexpr std::array<std::string_view, 4> kLinkableSchemes = {"http", "https", "mailto", "tel"};

constexpr std::array<std::string_view, 8> kVoidElements = {"area", "br",    "col",  "hr",
                                                           "img",  "input", "meta", "wbr"};

bool isPlainName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
  });
}

std::string lowered(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return result;
}

// Quotes matter only inside attribute values, which are always double-quoted.
std::string escaped(std::string_view text, bool inAttribute) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += inAttribute ? "&quot;" : "\"";
        break;
      default:
        out += c;
    }
  }
  return out;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool isAddressAttribute(std::string_view name) {
  return contains(kAddressAttributes, lowered(name));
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
  return contains(kLinkableSchemes, scheme) || scheme == native::platform::kAppScheme;
}

std::string escapeText(std::string_view text) {
  return escaped(text, false);
}

std::string escapeAttribute(std::string_view value) {
  return escaped(value, true);
}

namespace detail {

void writeStartTag(const Node& node, std::string& out, std::string_view regionMarker) {
  const std::string tag = lowered(node.tag());
  if (!isPlainName(tag))
    throw HtmlError("not an element name: " + node.tag());
  if (tag == "script" || tag == "style")
    throw HtmlError("views do not render " + tag + " elements");
  out += '<';
  out += tag;
  for (const auto& [name, value] : node.attributes()) {
    if (!isPlainName(name) || lowered(name).starts_with("on") || lowered(name) == "srcdoc")
      throw HtmlError("not an attribute a view may render: " + name);
    if (isAddressAttribute(name) && !isAllowedAddress(value))
      continue;
    out += ' ';
    out += name;
    out += "=\"";
    out += escapeAttribute(value);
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
  const std::string tag = lowered(node.tag());
  return std::find(kVoidElements.begin(), kVoidElements.end(), tag) != kVoidElements.end();
}

void writeEndTag(const Node& node, std::string& out) {
  out += "</";
  out += lowered(node.tag());
  out += '>';
}

}  // namespace detail

std::string renderHtml(const Node& node) {
  std::string out;
  std::function<void(const Node&)> write = [&](const Node& current) {
    if (current.isText()) {
      out += escapeText(current.content());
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
