#pragma once

// What text inputs and selects share: the label above the control and the
// error text under it.

#include <string>

#include "ui/view/node.h"

namespace kovra::ui::components {

// The control with its label (for `controlId`) and error text.
Node field(const std::string& controlId, const std::string& label, Node control,
           const std::string& error);

// Marks `control` invalid and points it at its error text, when there is one.
void markInvalid(Node& control, const std::string& controlId, const std::string& error);

}  // namespace kovra::ui::components
