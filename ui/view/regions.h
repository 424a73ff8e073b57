#pragma once

// Cutting a rendered tree into regions, and remembering what the page has.
// Each region is serialised on its own, with every nested region reduced to
// an empty placeholder (its start tag, marked as a slot); the page morphs a
// region in by id and leaves the nested ones to their own patches. Regions
// come parent first, so a new nested region's slot exists before it is filled.

#include <map>
#include <string>
#include <vector>

#include "ui/view/node.h"

namespace kovra::ui {

struct RegionHtml {
  std::string id;
  std::string html;
  bool operator==(const RegionHtml&) const = default;
};

// The regions of `root` (which must itself be a region), parent first.
// Throws HtmlError for a region without an id or with a duplicate id.
std::vector<RegionHtml> renderRegions(const Node& root);

// The HTML the page last received for each region.
class RegionMemory {
 public:
  // The regions whose HTML differs from what was last sent (all of them the
  // first time), and records them as sent. Regions that are gone are forgotten,
  // so they are sent again when they come back.
  std::vector<RegionHtml> changedSince(const std::vector<RegionHtml>& current);
  // The page lost these regions: send them again on the next render.
  void forget(const std::vector<std::string>& ids);
  void forgetAll() { sent_.clear(); }

 private:
  std::map<std::string, std::string> sent_;
};

namespace detail {
// Shared with html.cpp.
void writeStartTag(const Node& node, std::string& out, std::string_view regionMarker);
bool isVoidElement(const Node& node);
void writeEndTag(const Node& node, std::string& out);
}  // namespace detail

}  // namespace kovra::ui
