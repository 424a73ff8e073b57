#pragma once

// The view toolkit's tree: an element (tag, attributes in order, children)
// or a text. Views build trees; the tree is turned into HTML by
// renderHtml/renderRegions, which escape every text and attribute, so no
// HTML is ever built by joining strings. Tests query the tree directly.
//
// A region is an element with a stable id that the interface sends on its
// own when its HTML changes (see regions.h).
//
// Copying a node is cheap: copies share their content until one of them is
// changed, so a view can keep parts of its last tree (the rows of a long
// table) and put them in the next one without rebuilding them.

#include <functional>
#include <initializer_list>
#include <memory>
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

  bool isText() const { return data().isText; }
  bool isRegion() const { return data().region; }
  const std::string& tag() const { return data().tag; }
  // The text of a text node.
  const std::string& content() const { return data().content; }
  const std::vector<Attribute>& attributes() const { return data().attributes; }
  const std::vector<Node>& children() const { return data().children; }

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

  // Whether another node shares this one's content (a copy kept for a later tree).
  bool isShared() const { return data_ && data_.use_count() > 1; }
  // The serialiser's HTML of this subtree, kept with it (and with its copies)
  // until it changes; null when none is kept.
  const std::string* keptHtml() const { return data_ ? data_->html.get() : nullptr; }
  void keepHtml(std::string html) const;

 private:
  struct Data {
    bool isText = false;
    bool region = false;
    std::string tag;
    std::string content;
    std::vector<Attribute> attributes;
    std::vector<Node> children;
    mutable std::shared_ptr<const std::string> html;
  };

  Node() = default;
  const Data& data() const;
  // This node's own content, copied first when a copy shares it.
  Data& own();

  std::shared_ptr<Data> data_;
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
