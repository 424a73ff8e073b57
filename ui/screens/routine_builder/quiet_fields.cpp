/*
 * Avoids resending a region by first building it with the value attributes last sent; only if that
 * HTML differs is it built again with the current values. Both passes rely on sent_, keyed by
 * region, and onPage_, keyed by field. Input must be reported through typed() before the next
 * render, and sweep() belongs after a whole pass.
 */
#include "ui/screens/routine_builder/quiet_fields.h"

#include <algorithm>
#include <iterator>

#include "ui/view/html.h"

namespace kovra::ui::screens::routine_builder {

std::string QuietFields::Values::value(const std::string& id, const std::string& current) {
  if (stale_) {
    // The old attribute may stay only while the page holds the current value anyway.
    const auto page = owner_.onPage_.find(id);
    // at() finds its entry because stale values are made only for a region already in sent_.
    const auto& shown = owner_.sent_.at(*regionId_).shown;
    const auto old = shown.find(id);
    if (page != owner_.onPage_.end() && page->second == current && old != shown.end())
      return old->second;
    return current;
  }
  owner_.sent_[*regionId_].shown[id] = current;
  owner_.onPage_[id] = current;
  return current;
}

Node QuietFields::render(const std::string& regionId, const std::function<Node(Values&)>& build) {
  if (auto found = sent_.find(regionId); found != sent_.end()) {
    Values stale(*this, &regionId, true);
    const Node candidate = build(stale);
    if (renderHtml(candidate) == found->second.html) {
      found->second.used = true;
      return found->second.node;
    }
  }
  Sent& entry = sent_[regionId];
  // Emptied first, so a field the new build leaves out does not linger and keep its onPage_ entry
  // alive in sweep().
  entry.shown.clear();
  Values current(*this, &regionId, false);
  Node node = build(current);
  entry.html = renderHtml(node);
  entry.node = node;
  entry.used = true;
  return node;
}

const Node* QuietFields::reuse(const std::string& regionId) {
  const auto found = sent_.find(regionId);
  if (found == sent_.end())
    return nullptr;
  // Counts as a render, or the next sweep() would forget the region.
  found->second.used = true;
  return &found->second.node;
}

void QuietFields::sweep() {
  for (auto it = sent_.begin(); it != sent_.end();) {
    if (!it->second.used) {
      it = sent_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
  // Fields of regions that left the page are gone with them.
  for (auto it = onPage_.begin(); it != onPage_.end();) {
    const bool shown = std::any_of(sent_.begin(), sent_.end(), [&](const auto& region) {
      return region.second.shown.count(it->first) > 0;
    });
    it = shown ? std::next(it) : onPage_.erase(it);
  }
}

}  // namespace kovra::ui::screens::routine_builder
