/*
 * Renders a node tree to HTML by walking it depth first and appending to one string. Text nodes
 * are escaped; for an element the start tag is checked and written, then the children, then the
 * end tag. A refused name throws HtmlError out of the walk, so the caller gets no partial result.
 * The start tag can also carry a region marker, written as a data-region attribute.
 */
#include "ui/html.h"

#include <algorithm>
#include <array>

#include "ui/regions.h"

namespace kovra::ui {
namespace {

constexpr std::array<std::string_view, 8> kVoidElements = {"area", "br",    "col",  "hr",
                                                           "img",  "input", "meta", "wbr"};

// Lists what is allowed, so a space, quote or angle bracket cannot end a name early and begin
// other markup. An empty name is refused as well.
bool isPlainName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
  });
}

// Changes ASCII letters only, whatever the locale.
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
  // Existing entities are not recognised: text that was escaped beforehand has its ampersands
  // escaped again.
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

}  // namespace

std::string escapeText(std::string_view text) {
  return escaped(text, false);
}

std::string escapeAttribute(std::string_view value) {
  return escaped(value, true);
}

namespace detail {

void writeStartTag(const Node& node, std::string& out, std::string_view regionMarker) {
  // Lowering first lets the checks below catch "SCRIPT" as well as "script".
  const std::string tag = lowered(node.tag());
  if (!isPlainName(tag))
    throw HtmlError("not an element name: " + node.tag());
  if (tag == "script" || tag == "style")
    throw HtmlError("views do not render " + tag + " elements");
  out += '<';
  out += tag;
  for (const auto& [name, value] : node.attributes()) {
    // Event handler attributes start with "on", in any letter case. Other names with that start
    // are refused along with them.
    if (!isPlainName(name) || lowered(name).starts_with("on"))
      throw HtmlError("not an attribute a view may render: " + name);
    out += ' ';
    out += name;
    out += "=\"";
    out += escapeAttribute(value);
    out += '"';
  }
  // The marker is written unescaped, so it must be a plain word. An empty one leaves the attribute
  // out.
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
  // A std::function, because the lambda has to call itself by name. The recursion goes as deep as
  // the tree.
  std::function<void(const Node&)> write = [&](const Node& current) {
    if (current.isText()) {
      out += escapeText(current.content());
      return;
    }
    detail::writeStartTag(current, out, current.isRegion() ? "region" : "");
    // A void element ends with its start tag, so any children it has are not written.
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
