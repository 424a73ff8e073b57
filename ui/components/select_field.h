#pragma once

// A selection list with a label, its options, an optional placeholder (a
// disabled first option with an empty value, selected while nothing is
// chosen) and error text as for text inputs.

#include <optional>
#include <string>
#include <vector>

#include "ui/components/action.h"
#include "ui/view/node.h"

namespace kovra::ui::components {

struct SelectOption {
  std::string value;
  std::string label;
};

struct SelectProps {
  std::string id;
  std::string label = {};
  std::vector<SelectOption> options = {};
  std::string value = {};  // the chosen option's value
  std::string placeholder = {};
  // Sent when the choice changes; the chosen value arrives as UiEvent::value.
  std::optional<Action> onChange = std::nullopt;
  std::string error = {};
  std::string name = {};
  std::string ariaLabel = {};
  bool disabled = false;
  bool required = false;
  std::string testId = {};
};

Node selectField(const SelectProps& props);

}  // namespace kovra::ui::components
