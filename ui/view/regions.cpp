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

// Writes `region` with nested regions as slots, and queues the nested ones.
void writeRegion(const Node& region, std::string& out, std::vector<const Node*>& nested,
                 std::vector<FieldValue>& fields) {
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
    const std::size_t tagStart = out.size();
    detail::writeStartTag(node, out, node.isRegion() ? protocol::kRegionFilled : "");
    if (isTextField(node))
      noteField(node, out, tagStart, fields);
    if (detail::isVoidElement(node))
      return;
    const std::size_t contentStart = out.size();
    for (const auto& child : node.children())
      write(child, false);
    if (isTextArea(node))
      fields.push_back({*node.attribute("id"), textOf(node), contentStart, out.size()});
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
    std::vector<FieldValue> fields;
    writeRegion(region, html, pending, fields);
    regions.push_back({id, std::move(html), std::move(fields)});
  }
  return regions;
}

std::vector<RegionHtml> RegionMemory::changedSince(const std::vector<RegionHtml>& current) {
  std::vector<RegionHtml> changed;
  std::map<std::string, Sent> now;
  for (const auto& region : current) {
    Sent rendered{withoutFieldValues(region), {}};
    for (const auto& field : region.fields)
      rendered.fields.emplace(field.id, field.value);
    const auto previous = sent_.find(region.id);
    bool differs = previous == sent_.end() || previous->second.html != rendered.html;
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
    if (differs)
      changed.push_back(region);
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
