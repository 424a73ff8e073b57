/*
 * Names an element's place by its id or, when that is absent or empty, by its child positions, and
 * finds that place again in another render. Because the id goes first, an element that has one is
 * found even after it moves.
 */
#include "ui/testing/locator.h"

namespace kovra::ui::testing {

Locator locate(const Node& node, const TreeIndex& index) {
  const std::string* id = node.isText() ? nullptr : node.attribute("id");
  if (id && !id->empty())
    return {*id, {}};
  return {{}, index.pathOf(node)};
}

const Node* resolve(const Locator& locator, const TreeIndex& index) {
  if (!locator.id.empty())
    return index.byId(locator.id);
  const Node* found = index.atPath(locator.path);
  return found && !found->isText() ? found : nullptr;
}

std::string keyOf(const Locator& locator) {
  if (!locator.id.empty())
    return "#" + locator.id;
  std::string path;
  for (std::size_t position : locator.path)
    path += "/" + std::to_string(position);
  return path;
}

}  // namespace kovra::ui::testing
