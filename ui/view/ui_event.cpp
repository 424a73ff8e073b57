/*
 * Turns the page's JSON message into a UiEvent, one field at a time. Most fields are tested for
 * presence and type before they are read, so a mistyped one keeps its default and the rest are
 * still parsed.
 */
#include "ui/view/ui_event.h"

namespace kovra::ui {
namespace {

std::optional<std::string> stringField(const native::bridge::Json& args, const char* name) {
  if (args.contains(name) && args[name].is_string())
    return args[name].get<std::string>();
  return std::nullopt;
}

bool flagField(const native::bridge::Json& object, const char* name) {
  return object.contains(name) && object[name].is_boolean() && object[name].get<bool>();
}

}  // namespace

UiEvent parseUiEvent(const native::bridge::Json& args) {
  UiEvent event;
  event.action = stringField(args, "action").value_or("");
  // Passed on with whatever JSON type it has, so a handler must check is_object() before looking
  // inside.
  event.args = args.contains("args") ? args["args"] : native::bridge::Json(nullptr);
  event.targetId = stringField(args, "targetId");
  event.value = stringField(args, "value");
  if (args.contains("checked") && args["checked"].is_boolean())
    event.checked = args["checked"].get<bool>();
  event.key = stringField(args, "key");
  if (args.contains("modifiers") && args["modifiers"].is_object()) {
    const auto& modifiers = args["modifiers"];
    // Filled by position in the order Modifiers declares; all four are bool, so a swapped pair
    // would still compile.
    event.modifiers = {flagField(modifiers, "ctrl"), flagField(modifiers, "meta"),
                       flagField(modifiers, "shift"), flagField(modifiers, "alt")};
  }
  event.editable = flagField(args, "editable");
  if (args.contains("fields") && args["fields"].is_object()) {
    for (const auto& [name, value] : args["fields"].items()) {
      // Other value types are dropped: {"a":"x","b":3} leaves only a.
      if (value.is_string())
        event.fields.emplace(name, value.get<std::string>());
    }
  }
  return event;
}

}  // namespace kovra::ui
