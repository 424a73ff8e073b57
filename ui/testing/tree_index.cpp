/*
 * Walks a rendered tree once to record parents, ids and elements by node address, then answers
 * lookups from those tables. A path from pathOf can be replayed with atPath on another tree's
 * index to find the node at the same position.
 */
#include "ui/testing/tree_index.h"

#include <algorithm>

namespace kovra::ui::testing {

TreeIndex::TreeIndex(const Node& root) : root_(&root) {
  std::vector<std::pair<const Node*, const Node*>> pending{{&root, nullptr}};
  // Depth first, children in order: document order.
  while (!pending.empty()) {
    auto [node, parent] = pending.back();
    pending.pop_back();
    parents_.emplace(node, parent);
    // Text nodes get a parent link but are not listed as elements.
    if (node->isText())
      continue;
    elements_.push_back(node);
    // emplace keeps the existing entry, so the first of duplicate ids wins.
    if (const std::string* id = node->attribute("id"))
      ids_.emplace(*id, node);
    const auto& children = node->children();
    // Pushed in reverse so that the first child is popped first.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
      pending.emplace_back(&*child, node);
  }
}

const Node* TreeIndex::parent(const Node& node) const {
  auto found = parents_.find(&node);
  return found == parents_.end() ? nullptr : found->second;
}

const Node* TreeIndex::byId(std::string_view id) const {
  auto found = ids_.find(std::string(id));
  return found == ids_.end() ? nullptr : found->second;
}

bool TreeIndex::isInside(const Node& node, const Node& ancestor) const {
  return closest(node, [&](const Node& at) { return &at == &ancestor; }) != nullptr;
}

std::vector<std::size_t> TreeIndex::pathOf(const Node& node) const {
  std::vector<std::size_t> path;
  for (const Node* at = &node; const Node* up = parent(*at); at = up) {
    const auto& siblings = up->children();
    // Siblings are contiguous, so the pointer difference is the child's position.
    path.push_back(static_cast<std::size_t>(at - siblings.data()));
  }
  std::reverse(path.begin(), path.end());
  return path;
}

const Node* TreeIndex::atPath(const std::vector<std::size_t>& path) const {
  const Node* at = root_;
  for (std::size_t position : path) {
    // The other tree may have fewer children here.
    if (position >= at->children().size())
      return nullptr;
    at = &at->children()[position];
  }
  return at;
}

}  // namespace kovra::ui::testing
