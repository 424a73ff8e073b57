#pragma once

// A handler an element names, with its arguments: what the page sends back as
// UiEvent::action and UiEvent::args when the user acts on the element.

#include <string>
#include <string_view>

#include "native/bridge/json.h"
#include "ui/view/node.h"

namespace kovra::ui::components {

struct Action {
  std::string name;
  native::bridge::Json args = nullptr;
};

// Sets `attribute` (data-on-click, data-on-input, ...) to the action's name,
// and data-args to its arguments when it has any.
Node& bindAction(Node& element, std::string_view attribute, const Action& action);

// The action a stateful component names for one of its own handlers:
// "<component id>:<verb>", so that several instances never answer each other's events.
std::string componentAction(std::string_view componentId, std::string_view verb);

}  // namespace kovra::ui::components
