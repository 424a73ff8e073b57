#include "ui/view/regions.h"

#include <set>
#include <string_view>
#include <unordered_map>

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

bool isTextField(const Node& node) {
  if (node.tag() != "input" || !node.attribute("id") || !node.attribute("value"))
    return false;
  const std::string* type = node.attribute("type");
  return !type || *type == "text" || *type == "search" || *type == "email" || *type == "tel" ||
         *type == "url" || *type == "number";
}

// A text area's value is its text, not an attribute.
bool isTextArea(const Node& node) {
  return node.tag() == "textarea" && node.attribute("id");
}

std::string textOf(const Node& node) {
  std::string content;
  for (const auto& child : node.children())
    if (child.isText())
      content += child.content();
  return content;
}

// Notes where a text field's value attribute sits in the tag just written.
void noteField(const Node& field, const std::string& out, std::size_t tagStart,
               std::vector<FieldValue>& fields) {
  static constexpr std::string_view kValue = " value=\"";
  const std::size_t begin = out.find(kValue, tagStart);
  if (begin == std::string::npos)
    return;
  // The value is escaped, so its closing quote is the first one after it.
  const std::size_t close = out.find('"', begin + kValue.size());
  if (close == std::string::npos)
    return;
  fields.push_back({*field.attribute("id"), *field.attribute("value"), begin, close + 1});
}

// `html` without the fields' value attributes.
std::string withoutFieldValues(const RegionHtml& region) {
  if (region.fields.empty())
    return region.html;
  std::string out;
  out.reserve(region.html.size());
  std::size_t at = 0;
  for (const auto& field : region.fields) {
    out.append(region.html, at, field.begin - at);
    at = field.end;
  }
  out.append(region.html, at);
  return out;
}

// Below this many children a list is cheap to send whole.
constexpr std::size_t kKeyedListMinimum = 20;

// Writes `region` with nested regions as slots, and queues the nested ones.
// Notes where its children sit when each is an element with an id.
void writeRegion(const Node& region, std::string& out, std::vector<const Node*>& nested,
                 std::vector<FieldValue>& fields, std::vector<KeyedChild>& children) {
  bool keyed = true;
  // Children whose HTML holds no field or nested region: the same wherever they stand.
  std::vector<bool> standalone;
  std::function<void(const Node&, bool)> write;
  const auto writeChild = [&](const Node& child) {
    const std::size_t begin = out.size();
    const std::size_t fieldsBefore = fields.size();
    const std::size_t nestedBefore = nested.size();
    if (const std::string* kept = child.keptHtml())
      out += *kept;
    else
      write(child, false);
    const std::string* id = child.isText() ? nullptr : child.attribute("id");
    if (id && !id->empty() && keyed) {
      children.push_back({*id, begin, out.size()});
      standalone.push_back(fields.size() == fieldsBefore && nested.size() == nestedBefore);
    } else {
      keyed = false;
    }
  };
  write = [&](const Node& node, bool isTop) {
    if (node.isText()) {
      detail::appendEscapedText(out, node.content());
      return;
    }
    if (node.isRegion() && !isTop) {
      detail::writeStartTag(node, out, protocol::kRegionSlot);
      detail::writeEndTag(node, out);
      nested.push_back(&node);
      return;
    }
    const std::size_t tagStart = out.size();
    detail::writeStartTag(node, out, node.isRegion() ? protocol::kRegionFilled : "");
    if (isTextField(node))
      noteField(node, out, tagStart, fields);
    if (detail::isVoidElement(node))
      return;
    const std::size_t contentStart = out.size();
    if (isTop) {
      // A long list of kept children is copied once, not grown into.
      std::size_t kept = 0;
      for (const auto& child : node.children())
        kept += child.keptHtml() ? child.keptHtml()->size() : 0;
      out.reserve(out.size() + kept * 9 / 8);
    }
    for (const auto& child : node.children()) {
      if (isTop)
        writeChild(child);
      else
        write(child, false);
    }
    if (isTextArea(node))
      fields.push_back({*node.attribute("id"), textOf(node), contentStart, out.size()});
    detail::writeEndTag(node, out);
  };
  write(region, true);
  if (!keyed || children.size() < kKeyedListMinimum) {
    children.clear();
    return;
  }
  // A child kept by its view for the next tree is written once, not on every render.
  const std::vector<Node>& nodes = region.children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (standalone[i] && nodes[i].isShared() && !nodes[i].keptHtml())
      nodes[i].keepHtml(out.substr(children[i].begin, children[i].end - children[i].begin));
  }
}

std::string_view slice(const std::string& html, const KeyedChild& child) {
  return std::string_view(html).substr(child.begin, child.end - child.begin);
}

// Children by id; empty when two share an id.
std::unordered_map<std::string_view, std::string_view> childrenById(
    const std::string& html, const std::vector<KeyedChild>& children) {
  std::unordered_map<std::string_view, std::string_view> byId;
  for (const auto& child : children) {
    if (!byId.emplace(child.id, slice(html, child)).second)
      return {};
  }
  return byId;
}

// What the page needs to turn `before` into `after` by moving the children it
// has, when that is much less than all of `after`.
std::optional<KeyedUpdate> keyedUpdate(const std::string& beforeHtml,
                                       const std::vector<KeyedChild>& before,
                                       const std::string& afterHtml,
                                       const std::vector<KeyedChild>& after) {
  if (before.empty() || after.empty())
    return std::nullopt;
  // The region's own tag must not have changed.
  const std::string_view beforeView(beforeHtml);
  const std::string_view afterView(afterHtml);
  if (beforeView.substr(0, before.front().begin) != afterView.substr(0, after.front().begin) ||
      beforeView.substr(before.back().end) != afterView.substr(after.back().end))
    return std::nullopt;
  const auto previous = childrenById(beforeHtml, before);
  const auto current = childrenById(afterHtml, after);
  if (previous.empty() || current.empty())
    return std::nullopt;
  KeyedUpdate update;
  for (const auto& child : after) {
    const std::string_view html = slice(afterHtml, child);
    const auto found = previous.find(child.id);
    if (found == previous.end() || found->second != html) {
      // Sending most of them anyway: the whole region is as small and simpler.
      if ((update.changed.size() + 1) * 2 > after.size())
        return std::nullopt;
      update.changed.emplace_back(child.id, std::string(html));
    }
  }
  std::string_view prefix = after.front().id;
  for (const auto& child : after) {
    std::size_t shared = 0;
    while (shared < prefix.size() && shared < child.id.size() && prefix[shared] == child.id[shared])
      ++shared;
    prefix = prefix.substr(0, shared);
  }
  update.prefix = std::string(prefix);
  update.order.reserve(after.size());
  for (const auto& child : after)
    update.order.push_back(child.id.substr(prefix.size()));
  return update;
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
    std::vector<FieldValue> fields;
    std::vector<KeyedChild> children;
    writeRegion(region, html, pending, fields, children);
    regions.push_back({id, std::move(html), std::move(fields), std::move(children)});
  }
  return regions;
}

std::vector<RegionHtml> RegionMemory::changedSince(std::vector<RegionHtml> current) {
  std::vector<RegionHtml> changed;
  std::map<std::string, Sent> now;
  for (auto& region : current) {
    // What is compared: the HTML without the fields' values. Fields shift the
    // offsets, so lists with fields are sent whole.
    const bool hasFields = !region.fields.empty();
    Sent rendered{hasFields ? withoutFieldValues(region) : std::string(), {}, {}};
    const std::string& html = hasFields ? rendered.html : region.html;
    for (const auto& field : region.fields)
      rendered.fields.emplace(field.id, field.value);
    const auto previous = sent_.find(region.id);
    bool differs = previous == sent_.end() || previous->second.html != html;
    for (const auto& [fieldId, value] : rendered.fields) {
      if (differs)
        break;
      // What the page shows: what was typed there since, else what it was sent.
      const auto typed = typed_.find(fieldId);
      const auto sent = previous->second.fields.find(fieldId);
      const std::string* shown = typed != typed_.end()                   ? &typed->second
                                 : sent != previous->second.fields.end() ? &sent->second
                                                                         : nullptr;
      differs = !shown || *shown != value;
    }
    if (differs) {
      std::optional<KeyedUpdate> keyed;
      if (previous != sent_.end() && !hasFields)
        keyed = keyedUpdate(previous->second.html, previous->second.children, region.html,
                            region.children);
      // A keyed update goes without the HTML, which can be long.
      if (keyed) {
        RegionHtml update;
        update.id = region.id;
        update.keyed = std::move(keyed);
        changed.push_back(std::move(update));
      } else {
        changed.push_back(region);
      }
    }
    // Kept without a copy: on most renders most regions are unchanged.
    if (!hasFields) {
      rendered.html = std::move(region.html);
      rendered.children = std::move(region.children);
    }
    now.emplace(region.id, std::move(rendered));
  }
  sent_ = std::move(now);
  // Every field the page shows now holds what was rendered.
  typed_.clear();
  return changed;
}

void RegionMemory::fieldTyped(const std::string& fieldId, std::string value) {
  typed_[fieldId] = std::move(value);
}

void RegionMemory::forget(const std::vector<std::string>& ids) {
  for (const auto& id : ids)
    sent_.erase(id);
}

}  // namespace kovra::ui
