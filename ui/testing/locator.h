#pragma once

// Where an element of one render stands in another: its id, else its child
// positions from the root. The page finds a morphed element again the same
// way (the element itself, else its id).

#include <cstddef>
#include <string>
#include <vector>

#include "ui/testing/tree_index.h"
#include "ui/view/node.h"

namespace kovra::ui::testing {

struct Locator {
  std::string id;
  std::vector<std::size_t> path;
  bool operator==(const Locator&) const = default;
};

Locator locate(const Node& node, const TreeIndex& index);
// The element at `locator` in `index`, or null.
const Node* resolve(const Locator& locator, const TreeIndex& index);
// A text that names the same place for every render ("#id" or "/0/2").
std::string keyOf(const Locator& locator);

}  // namespace kovra::ui::testing
