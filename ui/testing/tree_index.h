#pragma once

// Parent links and ids of one rendered tree, which the tree itself does not
// keep. Valid while the tree it was built from lives and does not move.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/view/node.h"

namespace kovra::ui::testing {

class TreeIndex {
 public:
  explicit TreeIndex(const Node& root);

  const Node& root() const { return *root_; }
  bool contains(const Node& node) const { return parents_.contains(&node); }
  // Null for the root.
  const Node* parent(const Node& node) const;
  // The first element with this id, or null.
  const Node* byId(std::string_view id) const;
  // `node` itself or its nearest ancestor that satisfies `test`, or null.
  template <class Test>
  const Node* closest(const Node& node, Test test) const {
    for (const Node* at = &node; at; at = parent(*at)) {
      if (test(*at))
        return at;
    }
    return nullptr;
  }
  bool isInside(const Node& node, const Node& ancestor) const;
  // Child positions from the root down to `node`.
  std::vector<std::size_t> pathOf(const Node& node) const;
  const Node* atPath(const std::vector<std::size_t>& path) const;
  // Every element in document order.
  const std::vector<const Node*>& elements() const { return elements_; }

 private:
  const Node* root_;
  std::unordered_map<const Node*, const Node*> parents_;
  std::unordered_map<std::string, const Node*> ids_;
  std::vector<const Node*> elements_;
};

}  // namespace kovra::ui::testing
