#pragma once

// Keyboard shortcuts: a registration is a list of bindings tried in order on
// every key-down of the window. The platform modifier is Command on macOS and
// Control elsewhere. The page forwards (and keeps from their default) only the
// key-downs some binding could take, described by shortcutFilter().

#include <functional>
#include <string>
#include <vector>

#include "native/bridge/json.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::components {

struct ShortcutBinding {
  std::string key;     // one lower-case character, as the keyboard reports it
  bool meta = false;   // the platform modifier must be held (or, false, must not)
  bool shift = false;  // when set, Shift must be held
  std::string description = {};
  std::function<void()> action = {};
};

enum class ShortcutPlatform { Mac, Other };

// The platform this build runs on.
ShortcutPlatform currentShortcutPlatform();

// Whether `binding` takes the key-down `event` (the focus rule included: in a
// text field only "s" and "k" act).
bool shortcutMatches(const ShortcutBinding& binding, const UiEvent& event,
                     ShortcutPlatform platform);

// Runs the first binding of `bindings` that takes `event`; returns whether one did.
bool dispatchShortcut(const std::vector<ShortcutBinding>& bindings, const UiEvent& event,
                      ShortcutPlatform platform);

// The page's filter for the window's key-downs: one entry per binding.
native::bridge::Json shortcutFilter(const std::vector<ShortcutBinding>& bindings,
                                    ShortcutPlatform platform);

// The platform modifier's name for display ("⌘" on macOS, "Ctrl" elsewhere).
std::string shortcutModifierLabel(ShortcutPlatform platform);

}  // namespace kovra::ui::components
