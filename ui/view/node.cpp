/*
 * Builds and searches element trees whose nodes can share their data through a counted pointer.
 * The changing methods go through own(), which gives the node data of its own and drops its kept
 * HTML. The searches visit a node before its children, in order, and return pointers into the tree
 * that hold only while it is neither changed nor freed.
 */
#include "ui/view/node.h"

#include <algorithm>

namespace kovra::ui {

Node Node::element(std::string tag, std::vector<Attribute> attributes, std::vector<Node> children) {
  Node node;
  node.data_ = std::make_shared<Data>();
  node.data_->tag = std::move(tag);
  node.data_->attributes = std::move(attributes);
  node.data_->children = std::move(children);
  return node;
}

Node Node::text(std::string content) {
  Node node;
  node.data_ = std::make_shared<Data>();
  node.data_->isText = true;
  node.data_->content = std::move(content);
  return node;
}

const Node::Data& Node::data() const {
  // A node moved from reads as an empty element.
  static const Data kEmpty;
  return data_ ? *data_ : kEmpty;
}

// Copy on write: if two nodes share data, the one being changed gets a copy and the other keeps
// its content and HTML. The copy is shallow, so children stay shared until they are changed
// themselves.
Node::Data& Node::own() {
  if (!data_)
    data_ = std::make_shared<Data>();
  else if (data_.use_count() > 1)
    data_ = std::make_shared<Data>(*data_);
  data_->html.reset();
  return *data_;
}

// Allowed on a const node because it changes no content; nodes sharing the data share the HTML
// too.
void Node::keepHtml(std::string html) const {
  if (data_)
    data_->html = std::make_shared<const std::string>(std::move(html));
}

Node& Node::set(std::string name, std::string value) {
  auto& attributes = own().attributes;
  auto found = std::find_if(attributes.begin(), attributes.end(),
                            [&](const Attribute& a) { return a.first == name; });
  // A replaced value keeps its position among the attributes; a new name goes last.
  if (found != attributes.end())
    found->second = std::move(value);
  else
    attributes.emplace_back(std::move(name), std::move(value));
  return *this;
}

Node& Node::append(Node child) {
  own().children.push_back(std::move(child));
  return *this;
}

Node& Node::asRegion() {
  own().region = true;
  return *this;
}

const std::string* Node::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes()) {
    if (key == name)
      return &value;
  }
  return nullptr;
}

std::string Node::textContent() const {
  if (isText())
    return content();
  std::string result;
  // Joined without separators: "row" and "0" in two children give "row0".
  for (const auto& child : children())
    result += child.textContent();
  return result;
}

const Node* Node::find(const std::function<bool(const Node&)>& test) const {
  if (test(*this))
    return this;
  for (const auto& child : children()) {
    if (const Node* found = child.find(test))
      return found;
  }
  return nullptr;
}

const Node* Node::findById(std::string_view id) const {
  return find([id](const Node& node) {
    const std::string* value = node.attribute("id");
    return value && *value == id;
  });
}

std::vector<const Node*> Node::findAll(const std::function<bool(const Node&)>& test) const {
  std::vector<const Node*> found;
  // A std::function because the walk calls itself by name.
  std::function<void(const Node&)> walk = [&](const Node& node) {
    if (test(node))
      found.push_back(&node);
    for (const auto& child : node.children())
      walk(child);
  };
  walk(*this);
  return found;
}

}  // namespace kovra::ui
