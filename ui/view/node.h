#pragma once

// The view toolkit's tree: an element (tag, attributes in order, children)
// or a text. Views build trees; the tree is turned into HTML by
// renderHtml/renderRegions, which escape every text and attribute, so no
// HTML is ever built by joining strings. Tests query the tree directly.
//
// A region is an element with a stable id that the interface sends on its
// own when its HTML changes (see regions.h).

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovra::ui {

using Attribute = std::pair<std::string, std::string>;

class Node {
 public:
  static Node element(std::string tag, std::vector<Attribute> attributes = {},
                      std::vector<Node> children = {});
  static Node text(std::string content);

  bool isText() const { return isText_; }
  bool isRegion() const { return region_; }
  const std::string& tag() const { return tag_; }
  // The text of a text node.
  const std::string& content() const { return content_; }
  const std::vector<Attribute>& attributes() const { return attributes_; }
  const std::vector<Node>& children() const { return children_; }

  // Sets (or replaces) an attribute; a boolean attribute is set with an empty value.
  Node& set(std::string name, std::string value = "");
  Node& append(Node child);
  // Marks the element as a region; it must carry an id.
  Node& asRegion();

  // The attribute's value, or null when absent.
  const std::string* attribute(std::string_view name) const;
  // The text of this node and all its descendants, in order.
  std::string textContent() const;
  // The first node in document order (this one included) that satisfies `test`.
  const Node* find(const std::function<bool(const Node&)>& test) const;
  const Node* findById(std::string_view id) const;
  std::vector<const Node*> findAll(const std::function<bool(const Node&)>& test) const;

 private:
  Node() = default;

  bool isText_ = false;
  bool region_ = false;
  std::string tag_;
  std::string content_;
  std::vector<Attribute> attributes_;
  std::vector<Node> children_;
};

// Shorthands for views: h("button", {{"class", "button"}}, {text("Save")}).
inline Node h(std::string tag, std::vector<Attribute> attributes = {},
              std::vector<Node> children = {}) {
  return Node::element(std::move(tag), std::move(attributes), std::move(children));
}
inline Node text(std::string content) {
  return Node::text(std::move(content));
}

}  // namespace kovra::ui
