#pragma once

// An event as a handler receives it, for tests that call a component's
// handler directly (a press that raced a render, a forged action).

#include <string>
#include <utility>

#include "native/bridge/json.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::testing {

inline UiEvent event(std::string action, native::bridge::Json args = nullptr) {
  UiEvent result;
  result.action = std::move(action);
  result.args = std::move(args);
  return result;
}

}  // namespace kovra::ui::testing
