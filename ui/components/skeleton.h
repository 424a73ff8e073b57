#pragma once

// Pulsing placeholders in the shape of what is loading, hidden from
// assistive technology.

#include "ui/view/node.h"

namespace kovra::ui::components {

enum class SkeletonShape { TextLine, Card, TableRow, Avatar, Button };

// `count` placeholders of `shape` in one group.
Node skeleton(SkeletonShape shape, int count = 1);

// One placeholder row of a table with `columns` cells.
Node skeletonTableRow(int columns);

}  // namespace kovra::ui::components
