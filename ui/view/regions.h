#pragma once

// Cutting a rendered tree into regions, and remembering what the page has.
// Each region is serialised on its own, with every nested region reduced to
// an empty placeholder (its start tag, marked as a slot); the page morphs a
// region in by id and leaves the nested ones to their own patches. Regions
// come parent first, so a new nested region's slot exists before it is filled.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/view/node.h"

namespace kovra::ui {

// A text field's value as a region renders it: where its value attribute (or
// a text area's text) sits in the region's HTML.
struct FieldValue {
  std::string id;
  std::string value;
  std::size_t begin = 0;  // the attribute, leading blank included; or the text
  std::size_t end = 0;
  bool operator==(const FieldValue&) const = default;
};

// A child element of a region that has an id, and where it sits in the region's HTML.
struct KeyedChild {
  std::string id;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const KeyedChild&) const = default;
};

// A long list whose children only moved or partly changed: their ids in the
// new order (after a prefix they share) and the HTML of the children that are
// new or changed. The page reorders the elements it has instead of receiving
// every child again.
struct KeyedUpdate {
  std::string prefix;
  std::vector<std::string> order;                            // ids without the prefix
  std::vector<std::pair<std::string, std::string>> changed;  // id, HTML
  bool operator==(const KeyedUpdate&) const = default;
};

struct RegionHtml {
  std::string id;
  std::string html;
  std::vector<FieldValue> fields = {};
  // Set when every child is an element with an id; empty otherwise.
  std::vector<KeyedChild> children = {};
  // Set by RegionMemory when sending the update is enough.
  std::optional<KeyedUpdate> keyed = {};
  bool operator==(const RegionHtml&) const = default;
};

// The regions of `root` (which must itself be a region), parent first.
// Throws HtmlError for a region without an id or with a duplicate id.
std::vector<RegionHtml> renderRegions(const Node& root);

// The HTML the page last received for each region. Text fields are compared
// by what the page shows: a value the user typed there is not sent back, so
// typing alone changes no region. A long keyed list whose children mostly
// stayed the same goes as a KeyedUpdate.
class RegionMemory {
 public:
  // The regions whose HTML differs from what the page has (all of them the
  // first time), and records them as sent. Regions that are gone are forgotten,
  // so they are sent again when they come back.
  std::vector<RegionHtml> changedSince(std::vector<RegionHtml> current);
  // The page's field `fieldId` now holds `value` (the user typed it).
  void fieldTyped(const std::string& fieldId, std::string value);
  // The page lost these regions: send them again on the next render.
  void forget(const std::vector<std::string>& ids);
  void forgetAll() {
    sent_.clear();
    typed_.clear();
  }

 private:
  struct Sent {
    std::string html;  // without the text fields' values
    std::map<std::string, std::string> fields;
    std::vector<KeyedChild> children;  // into `html`, when it has no fields
  };
  std::map<std::string, Sent> sent_;
  std::map<std::string, std::string> typed_;
};

namespace detail {
// Shared with html.cpp.
void writeStartTag(const Node& node, std::string& out, std::string_view regionMarker);
bool isVoidElement(const Node& node);
void writeEndTag(const Node& node, std::string& out);
void appendEscapedText(std::string& out, std::string_view text);
}  // namespace detail

}  // namespace kovra::ui
