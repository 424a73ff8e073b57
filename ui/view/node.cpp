#include "ui/view/node.h"

#include <algorithm>

namespace kovra::ui {

Node Node::element(std::string tag, std::vector<Attribute> attributes, std::vector<Node> children) {
  Node node;
  node.tag_ = std::move(tag);
  node.attributes_ = std::move(attributes);
  node.children_ = std::move(children);
  return node;
}

Node Node::text(std::string content) {
  Node node;
  node.isText_ = true;
  node.content_ = std::move(content);
  return node;
}

Node& Node::set(std::string name, std::string value) {
  auto found = std::find_if(attributes_.begin(), attributes_.end(),
                            [&](const Attribute& a) { return a.first == name; });
  if (found != attributes_.end())
    found->second = std::move(value);
  else
    attributes_.emplace_back(std::move(name), std::move(value));
  return *this;
}

Node& Node::append(Node child) {
  children_.push_back(std::move(child));
  return *this;
}

Node& Node::asRegion() {
  region_ = true;
  return *this;
}

const std::string* Node::attribute(std::string_view name) const {
  for (const auto& [key, value] : attributes_) {
    if (key == name)
      return &value;
  }
  return nullptr;
}

std::string Node::textContent() const {
  if (isText_)
    return content_;
  std::string result;
  for (const auto& child : children_)
    result += child.textContent();
  return result;
}

const Node* Node::find(const std::function<bool(const Node&)>& test) const {
  if (test(*this))
    return this;
  for (const auto& child : children_) {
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
  std::function<void(const Node&)> walk = [&](const Node& node) {
    if (test(node))
      found.push_back(&node);
    for (const auto& child : node.children_)
      walk(child);
  };
  walk(*this);
  return found;
}

}  // namespace kovra::ui
