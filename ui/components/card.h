#pragma once

// A bordered panel with optional header and footer areas. Given an action it
// is clickable as a whole: focusable, and Enter or Space act like a click.

#include <optional>
#include <string>
#include <vector>

#include "ui/components/action.h"
#include "ui/view/node.h"

namespace kovra::ui::components {

struct CardProps {
  std::vector<Node> body;
  std::vector<Node> header = {};  // none: no header area
  std::vector<Node> footer = {};  // none: no footer area
  std::optional<Action> action = std::nullopt;
  std::string id = {};
  std::string ariaLabel = {};  // the name a clickable card is announced by
  std::string testId = {};
};

Node card(CardProps props);

}  // namespace kovra::ui::components
