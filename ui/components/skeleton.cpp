/*
 * Builds loading placeholders as node trees: a group of identical blocks whose look comes from a
 * CSS class, or a table row of text bars. Both outer nodes carry aria-hidden, which covers
 * everything inside them.
 */
#include "ui/components/skeleton.h"

#include <string>

namespace kovra::ui::components {
namespace {

std::string_view shapeClass(SkeletonShape shape) {
  switch (shape) {
    case SkeletonShape::TextLine:
      return "skeleton--text";
    case SkeletonShape::Card:
      return "skeleton--card";
    case SkeletonShape::TableRow:
      return "skeleton--row";
    case SkeletonShape::Avatar:
      return "skeleton--avatar";
    case SkeletonShape::Button:
      return "skeleton--button";
  }
  return "";
}

}  // namespace

Node skeleton(SkeletonShape shape, int count) {
  Node group = h("div", {{"class", "skeleton-group"}, {"aria-hidden", "true"}});
  for (int i = 0; i < count; ++i)
    group.append(h("div", {{"class", "skeleton " + std::string(shapeClass(shape))}}));
  return group;
}

Node skeletonTableRow(int columns) {
  Node row = h("tr", {{"class", "table__row table__row--placeholder"}, {"aria-hidden", "true"}});
  // At least one cell, so a table with 0 columns still gets a filled row; 3 columns give 3 cells.
  for (int i = 0; i < std::max(columns, 1); ++i)
    row.append(
        h("td", {{"class", "table__cell"}}, {h("div", {{"class", "skeleton skeleton--text"}})}));
  return row;
}

}  // namespace kovra::ui::components
