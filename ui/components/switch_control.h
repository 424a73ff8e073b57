#pragma once

// An on/off switch: a checkbox with the switch role, drawn as a sliding
// toggle. Its action arrives with UiEvent::checked.

#include <string>

#include "ui/components/action.h"
#include "ui/view/node.h"

namespace kovra::ui::components {

struct SwitchProps {
  std::string id;
  bool checked = false;
  Action action;
  bool disabled = false;
  std::string ariaLabel = {};    // for a switch without a <label for>
  std::string describedBy = {};  // the id of its description
};

Node switchControl(const SwitchProps& props);

}  // namespace kovra::ui::components
