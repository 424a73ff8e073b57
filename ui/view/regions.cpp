#include "ui/view/regions.h"

#include <set>

#include "ui/view/html.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui {
namespace {

const std::string& regionId(const Node& node) {
  const std::string* id = node.attribute("id");
  if (!id || id->empty())
    throw HtmlError("a region needs an id");
  return *id;
}

// Writes `region` with nested regions as slots, and queues the nested ones.
void writeRegion(const Node& region, std::string& out, std::vector<const Node*>& nested) {
  std::function<void(const Node&, bool)> write = [&](const Node& node, bool isTop) {
    if (node.isText()) {
      out += escapeText(node.content());
      return;
    }
    if (node.isRegion() && !isTop) {
      detail::writeStartTag(node, out, protocol::kRegionSlot);
      detail::writeEndTag(node, out);
      nested.push_back(&node);
      return;
    }
    detail::writeStartTag(node, out, node.isRegion() ? protocol::kRegionFilled : "");
    if (detail::isVoidElement(node))
      return;
    for (const auto& child : node.children())
      write(child, false);
    detail::writeEndTag(node, out);
  };
  write(region, true);
}

}  // namespace

std::vector<RegionHtml> renderRegions(const Node& root) {
  if (!root.isRegion())
    throw HtmlError("the root of a view must be a region");
  std::vector<RegionHtml> regions;
  std::set<std::string> seen;
  std::vector<const Node*> pending{&root};
  for (std::size_t next = 0; next < pending.size(); ++next) {
    const Node& region = *pending[next];
    const std::string& id = regionId(region);
    if (!seen.insert(id).second)
      throw HtmlError("two regions share the id " + id);
    std::string html;
    writeRegion(region, html, pending);
    regions.push_back({id, std::move(html)});
  }
  return regions;
}

std::vector<RegionHtml> RegionMemory::changedSince(const std::vector<RegionHtml>& current) {
  std::vector<RegionHtml> changed;
  std::map<std::string, std::string> now;
  for (const auto& region : current) {
    auto previous = sent_.find(region.id);
    if (previous == sent_.end() || previous->second != region.html)
      changed.push_back(region);
    now.emplace(region.id, region.html);
  }
  sent_ = std::move(now);
  return changed;
}

void RegionMemory::forget(const std::vector<std::string>& ids) {
  for (const auto& id : ids)
    sent_.erase(id);
}

}  // namespace kovra::ui
