#pragma once

#include <string>

#include "ui/view/ui_event.h"

namespace kovra::ui::screens::clients {

// A text argument of the event's data-args, or "" when absent.
inline std::string stringArg(const UiEvent& event, const char* name) {
  if (!event.args.is_object())
    return {};
  const auto found = event.args.find(name);
  return found != event.args.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace kovra::ui::screens::clients
