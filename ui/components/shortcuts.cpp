/*
 * Decides which key-downs a list of shortcuts takes and runs them. shortcutMatches() is the rule,
 * dispatchShortcut() applies it in list order, and shortcutFilter() describes the same rule as
 * JSON, so a change to the matching must be made in the filter too. The platform is a parameter of
 * these, and only currentShortcutPlatform() depends on the build.
 */
#include "ui/components/shortcuts.h"

namespace kovra::ui::components {

namespace {

bool platformModifierHeld(const UiEvent& event, ShortcutPlatform platform) {
  return platform == ShortcutPlatform::Mac ? event.modifiers.meta : event.modifiers.ctrl;
}

// Saving and searching stay reachable while typing; the rest would steal
// the text field's own keys.
bool actsInTextFields(const ShortcutBinding& binding) {
  return binding.key == "s" || binding.key == "k";
}

}  // namespace

ShortcutPlatform currentShortcutPlatform() {
#ifdef __APPLE__
  return ShortcutPlatform::Mac;
#else
  return ShortcutPlatform::Other;
#endif
}

bool shortcutMatches(const ShortcutBinding& binding, const UiEvent& event,
                     ShortcutPlatform platform) {
  if (!event.key || *event.key != binding.key)
    return false;
  // Must be equal both ways: a binding without the modifier refuses a key-down that has it.
  if (platformModifierHeld(event, platform) != binding.meta)
    return false;
  // Shift counts one way only, so a binding that does not ask for it still matches while it is
  // held.
  if (binding.shift && !event.modifiers.shift)
    return false;
  return !event.editable || actsInTextFields(binding);
}

bool dispatchShortcut(const std::vector<ShortcutBinding>& bindings, const UiEvent& event,
                      ShortcutPlatform platform) {
  for (const auto& binding : bindings) {
    if (!shortcutMatches(binding, event, platform))
      continue;
    // A binding without an action still takes the event and ends the search.
    if (binding.action)
      binding.action();
    return true;
  }
  return false;
}

native::bridge::Json shortcutFilter(const std::vector<ShortcutBinding>& bindings,
                                    ShortcutPlatform platform) {
  auto filter = native::bridge::Json::array();
  for (const auto& binding : bindings) {
    filter.push_back({{"key", binding.key},
                      {"modifier", platform == ShortcutPlatform::Mac ? "meta" : "ctrl"},
                      {"held", binding.meta},
                      {"shift", binding.shift},
                      {"inTextFields", actsInTextFields(binding)}});
  }
  return filter;
}

std::string shortcutModifierLabel(ShortcutPlatform platform) {
  return platform == ShortcutPlatform::Mac ? "⌘" : "Ctrl";
}

}  // namespace kovra::ui::components
