#pragma once

// A person's picture when there is one, else a circle with the first
// character of the name in upper case.

#include <string>

#include "ui/view/node.h"

namespace kovra::ui::components {

enum class AvatarSize { Small, Medium, Large };

struct AvatarProps {
  std::string name;
  std::string pictureUrl = {};  // empty: the initial
  AvatarSize size = AvatarSize::Medium;
};

Node avatar(const AvatarProps& props);

// The first character of `name`, upper-cased (a whole character, not a byte).
std::string initialOf(const std::string& name);

}  // namespace kovra::ui::components
