#pragma once

// What a list shows when it has nothing: a dashed panel with a large icon, a
// title, an optional description and up to two buttons (a primary action and
// a secondary outline action).

#include <optional>
#include <string>

#include "ui/components/button.h"
#include "ui/components/icon.h"
#include "ui/view/node.h"

namespace kovra::ui::components {

struct EmptyStateProps {
  Icon icon;
  std::string title;
  std::string description = {};
  std::optional<ButtonProps> primary = std::nullopt;    // shown as a primary button
  std::optional<ButtonProps> secondary = std::nullopt;  // shown as an outline button
  std::string id = {};
};

Node emptyState(const EmptyStateProps& props);

}  // namespace kovra::ui::components
