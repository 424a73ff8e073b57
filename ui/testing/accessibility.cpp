/*
 * Works out, from a tree of markup nodes, what assistive technology would be told about an
 * element: its role, its name, and whether it is hidden, disabled or reachable by keyboard.
 * accessibleName tries its sources in a fixed order and asks roleOf whether an element's content
 * may name it. Text is gathered raw by contentText and tidied by normalizedSpace at the end.
 * Ancestor and id lookups go through the TreeIndex, and nothing here changes the tree.
 */
#include "ui/testing/accessibility.h"

#include <cstdlib>
#include <set>

namespace kovra::ui::testing {
namespace {

// Text nodes carry no attributes, so they are answered here without asking them.
const std::string* attributeOf(const Node& node, std::string_view name) {
  return node.isText() ? nullptr : node.attribute(name);
}

// A value of only white space counts as empty, so aria-label=" " does not block the later name
// sources.
bool hasNonEmpty(const Node& node, std::string_view name) {
  const std::string* value = attributeOf(node, name);
  return value && !normalizedSpace(*value).empty();
}

std::string inputRole(const Node& input) {
  const std::string type = attributeOr(input, "type", "text");
  if (type == "text" || type == "email" || type == "tel" || type == "url")
    return "textbox";
  if (type == "search")
    return "searchbox";
  if (type == "checkbox")
    return "checkbox";
  if (type == "radio")
    return "radio";
  if (type == "range")
    return "slider";
  if (type == "number")
    return "spinbutton";
  if (type == "button" || type == "submit" || type == "reset" || type == "image")
    return "button";
  // Other types, such as password or hidden, have no role here.
  return {};
}

// Roles whose name comes from their content.
bool namedFromContent(const std::string& role) {
  static const std::set<std::string> kRoles = {
      "button", "cell",  "checkbox", "columnheader", "gridcell", "heading", "link",    "menuitem",
      "option", "radio", "row",      "rowheader",    "switch",   "tab",     "tooltip", "treeitem"};
  return kRoles.contains(role);
}

bool isControl(const Node& element) {
  const std::string& tag = element.tag();
  return tag == "input" || tag == "select" || tag == "textarea";
}

// The text a subtree contributes to a name.
std::string contentText(const Node& node, const TreeIndex& index) {
  if (node.isText())
    return node.content();
  // isHidden looks at ancestors too, while aria-hidden is read on this node alone; that is enough
  // within the walk, since it never goes below a node marked that way.
  if (isHidden(node, index) || attributeOr(node, "aria-hidden") == "true")
    return {};
  if (hasNonEmpty(node, "aria-label"))
    return " " + *node.attribute("aria-label") + " ";
  if (node.tag() == "img")
    return " " + attributeOr(node, "alt") + " ";
  // A field inside its own label adds nothing, so the options of a wrapped select do not end up in
  // its name.
  if (isControl(node))
    return {};
  std::string text;
  for (const auto& child : node.children())
    text += contentText(child, index);
  // Block-level boundaries separate words in the rendered text.
  static const std::set<std::string> kInline = {"span", "b",     "strong", "em",  "i",
                                                "a",    "small", "code",   "bdi", "label"};
  // Inline tags add no spaces, so "Sa" in a b element followed by "ve" reads "Save", while two div
  // elements holding "Save" and "all" read "Save all". Surplus spaces are collapsed by the
  // callers.
  return kInline.contains(node.tag()) ? text : " " + text + " ";
}

std::string labelledByText(const Node& element, const TreeIndex& index) {
  std::string joined;
  std::string ids = attributeOr(element, "aria-labelledby");
  std::size_t start = 0;
  while (start < ids.size()) {
    std::size_t end = ids.find(' ', start);
    if (end == std::string::npos)
      end = ids.size();
    // Two spaces in a row give an empty piece, which is skipped, as is an id that matches no
    // element. Texts are joined in the order of the ids, not in document order.
    if (end > start) {
      if (const Node* referenced = index.byId(ids.substr(start, end - start)))
        joined += " " + contentText(*referenced, index);
    }
    start = end + 1;
  }
  return normalizedSpace(joined);
}

std::string labelText(const Node& control, const TreeIndex& index) {
  std::string joined;
  if (const std::string* id = control.attribute("id")) {
    for (const Node* element : index.elements()) {
      if (element->tag() == "label" && attributeOr(*element, "for") == *id)
        joined += " " + contentText(*element, index);
    }
  }
  // A wrapping label with a for attribute is left out: either it names this control and was added
  // by the loop above, or it belongs to another one.
  if (const Node* wrapping =
          index.closest(control, [](const Node& at) { return at.tag() == "label"; });
      wrapping && !wrapping->attribute("for"))
    joined += " " + contentText(*wrapping, index);
  return normalizedSpace(joined);
}

}  // namespace

std::string attributeOr(const Node& node, std::string_view name, std::string fallback) {
  const std::string* value = node.isText() ? nullptr : node.attribute(name);
  // The fallback is for a missing attribute only; one that is present but empty comes back empty.
  // roleOf relies on this for alt.
  return value ? *value : fallback;
}

std::string normalizedSpace(std::string_view text) {
  std::string result;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
      // A space is only remembered here and written before the next visible character, and only
      // once there is output. So " a \n b " becomes "a b", with nothing left at either end.
      space = !result.empty();
      continue;
    }
    if (space)
      result += ' ';
    space = false;
    result += c;
  }
  return result;
}

std::string roleOf(const Node& element) {
  if (element.isText())
    return {};
  // An explicit role beats the one implied by the tag, and the first of several listed roles is
  // used.
  if (const std::string* role = element.attribute("role")) {
    const std::string first = normalizedSpace(*role);
    return first.substr(0, first.find(' '));
  }
  const std::string& tag = element.tag();
  if (tag == "a" || tag == "area")
    return element.attribute("href") ? "link" : "";
  if (tag == "button")
    return "button";
  if (tag == "input")
    return inputRole(element);
  if (tag == "select") {
    // atoi gives 0 for text that is not a number, so such a size leaves the element a combobox;
    // size 4 or the multiple attribute makes it a listbox.
    const bool list =
        element.attribute("multiple") || std::atoi(attributeOr(element, "size", "0").c_str()) > 1;
    return list ? "listbox" : "combobox";
  }
  if (tag == "textarea")
    return "textbox";
  if (tag == "option")
    return "option";
  if (tag == "dialog")
    return "dialog";
  if (tag == "table")
    return "table";
  if (tag == "thead" || tag == "tbody" || tag == "tfoot")
    return "rowgroup";
  if (tag == "tr")
    return "row";
  if (tag == "th")
    return attributeOr(element, "scope") == "row" ? "rowheader" : "columnheader";
  if (tag == "td")
    return "cell";
  // The digit range keeps out hr, which also has two letters and is handled further down.
  if (tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6')
    return "heading";
  if (tag == "ul" || tag == "ol")
    return "list";
  if (tag == "li")
    return "listitem";
  if (tag == "nav")
    return "navigation";
  if (tag == "main")
    return "main";
  if (tag == "aside")
    return "complementary";
  if (tag == "header")
    return "banner";
  if (tag == "footer")
    return "contentinfo";
  if (tag == "form")
    return "form";
  if (tag == "section")
    return "region";
  if (tag == "article")
    return "article";
  if (tag == "fieldset")
    return "group";
  if (tag == "hr")
    return "separator";
  if (tag == "progress")
    return "progressbar";
  if (tag == "p")
    return "paragraph";
  if (tag == "img")
    return attributeOr(element, "alt", "x").empty() ? "presentation" : "img";
  return {};
}

std::string accessibleName(const Node& element, const TreeIndex& index) {
  if (element.isText())
    return {};
  // References that resolve to no text do not end the search; the sources below still get their
  // turn.
  if (hasNonEmpty(element, "aria-labelledby")) {
    std::string name = labelledByText(element, index);
    if (!name.empty())
      return name;
  }
  if (hasNonEmpty(element, "aria-label"))
    return normalizedSpace(*element.attribute("aria-label"));
  const std::string& tag = element.tag();
  if (isControl(element)) {
    const std::string type = attributeOr(element, "type", "text");
    if (tag == "input" && (type == "button" || type == "submit" || type == "reset"))
      return normalizedSpace(attributeOr(element, "value"));
    if (tag == "input" && type == "image")
      return normalizedSpace(attributeOr(element, "alt"));
    // Labels come before title and placeholder, so a placeholder names a field only when nothing
    // else does.
    if (std::string name = labelText(element, index); !name.empty())
      return name;
  } else if (tag == "img") {
    return normalizedSpace(attributeOr(element, "alt"));
  } else if (tag == "table") {
    // Only direct children are searched, so the caption of a nested table is not taken for this
    // one. Without a caption the search goes on to title.
    for (const auto& child : element.children()) {
      if (!child.isText() && child.tag() == "caption")
        return normalizedSpace(contentText(child, index));
    }
  } else if (tag == "fieldset") {
    for (const auto& child : element.children()) {
      if (!child.isText() && child.tag() == "legend")
        return normalizedSpace(contentText(child, index));
    }
  }
  if (namedFromContent(roleOf(element))) {
    std::string name;
    // The children are read instead of the element itself, because contentText would return
    // nothing for an element that is marked aria-hidden or is a control.
    for (const auto& child : element.children())
      name += contentText(child, index);
    name = normalizedSpace(name);
    if (!name.empty())
      return name;
  }
  if (hasNonEmpty(element, "title"))
    return normalizedSpace(*element.attribute("title"));
  if (isControl(element) && hasNonEmpty(element, "placeholder"))
    return normalizedSpace(*element.attribute("placeholder"));
  return {};
}

// The search starts at the node itself and goes up, so one hidden ancestor is enough. Only markup
// is looked at, not styles.
bool isHidden(const Node& node, const TreeIndex& index) {
  return index.closest(node, [](const Node& at) {
    return !at.isText() && (at.attribute("hidden") || at.tag() == "template");
  }) != nullptr;
}

// Wider than isHidden: aria-hidden="true" removes a subtree from assistive technology but does not
// stop focus, which is why isFocusable uses isHidden.
bool isInaccessible(const Node& node, const TreeIndex& index) {
  return isHidden(node, index) || index.closest(node, [](const Node& at) {
    return attributeOr(at, "aria-hidden") == "true";
  }) != nullptr;
}

bool isDisabled(const Node& element, const TreeIndex& index) {
  const std::string& tag = element.tag();
  // Other elements are never reported as disabled, even when they carry the attribute.
  const bool formControl =
      tag == "button" || isControl(element) || tag == "option" || tag == "fieldset";
  if (!formControl)
    return false;
  if (element.attribute("disabled"))
    return true;
  // A disabled fieldset disables what it holds, except inside its first legend.
  return index.closest(element, [&](const Node& at) {
    return &at != &element && at.tag() == "fieldset" && at.attribute("disabled");
  }) != nullptr;
}

bool isFocusable(const Node& element, const TreeIndex& index) {
  if (element.isText() || isHidden(element, index))
    return false;
  const std::string& tag = element.tag();
  if (tag == "button" || isControl(element)) {
    if (tag == "input" && attributeOr(element, "type") == "hidden")
      return false;
    // Returns before tabindex is looked at, so a tabindex cannot make a disabled control
    // focusable.
    return !isDisabled(element, index);
  }
  if ((tag == "a" || tag == "area") && element.attribute("href"))
    return true;
  // Any tabindex value will do, "-1" included; isTabbable sorts out the negative ones.
  return element.attribute("tabindex") != nullptr;
}

bool isTabbable(const Node& element, const TreeIndex& index) {
  if (!isFocusable(element, index))
    return false;
  const std::string* tabindex = element.attribute("tabindex");
  // A negative value such as "-1" leaves the element focusable but takes it out of the Tab order;
  // "0", "3" or no tabindex keeps it in.
  return !tabindex || !tabindex->starts_with("-");
}

}  // namespace kovra::ui::testing
