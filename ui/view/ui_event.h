#pragma once

// A user event the page forwarded: which handler the element names, its
// arguments, and what the page knew about the event.

#include <map>
#include <optional>
#include <string>

#include "native/bridge/json.h"

namespace kovra::ui {

struct Modifiers {
  bool ctrl = false;
  bool meta = false;
  bool shift = false;
  bool alt = false;
};

struct UiEvent {
  std::string action;
  native::bridge::Json args = {};  // the element's data-args, or null
  std::optional<std::string> targetId = {};
  std::optional<std::string> value = {};  // the target's value (inputs, selects)
  std::optional<bool> checked = {};
  std::optional<std::string> key = {};
  Modifiers modifiers = {};
  bool editable = false;  // the focus was in a text field or editable content
  std::map<std::string, std::string> fields = {};  // a submitted form's fields
};

// Reads the page's event message; unknown or mistyped fields are left empty.
UiEvent parseUiEvent(const native::bridge::Json& args);

}  // namespace kovra::ui
