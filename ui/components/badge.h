#pragma once

// A small rounded label in one of four tones.

#include <string>

#include "ui/view/node.h"

namespace kovra::ui::components {

enum class BadgeTone { Success, Warning, Danger, Neutral };

Node badge(std::string label, BadgeTone tone = BadgeTone::Neutral);

}  // namespace kovra::ui::components
