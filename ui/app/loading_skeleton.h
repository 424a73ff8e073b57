#pragma once

// What the content area shows while a screen has nothing to show yet: one
// text line over three cards. Screens render without loading code, so this
// stands in only while a screen waits for its first read.

#include "ui/view/node.h"

namespace kovra::ui {

Node loadingSkeleton();

}  // namespace kovra::ui
