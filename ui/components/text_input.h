#pragma once

// A text field with an optional label, leading icon and error text (shown in
// the danger colour, the field marked invalid). Plain text, search, e-mail,
// telephone and web-address fields get a clear button ("Clear text") while
// they hold text; the style sheet shows it while the field is hovered or
// focused. Clearing is done by the page: it empties the field as if typed
// (the field's input action arrives with an empty value) and keeps the focus
// in the field.

#include <optional>
#include <string>

#include "i18n/translator.h"
#include "ui/components/action.h"
#include "ui/components/icon.h"
#include "ui/view/node.h"

namespace kovra::ui::components {

enum class InputType { Text, Search, Email, Tel, Url, Password, Number, Date, Time };

struct TextInputProps {
  std::string id;  // required: the label, the error text and the clear button point at it
  std::string label = {};
  std::string value = {};
  InputType type = InputType::Text;
  // Sent on every change of the text, which arrives as UiEvent::value.
  std::optional<Action> onInput = std::nullopt;
  std::string name = {};  // the field's name in a submitted form
  std::string placeholder = {};
  std::optional<Icon> icon = std::nullopt;
  std::string error = {};
  std::string ariaLabel = {};  // for a field without a visible label
  std::string autocomplete = {};
  bool disabled = false;
  bool required = false;
  int minLength = 0;       // checked by the page's own form validation
  bool autofocus = false;  // takes the focus when its dialog opens
  bool clearable = true;   // false where the field's end holds a control of its own
  // An element elsewhere that shows the field's text (`echoWhenEmpty` while
  // there is none): the page updates it with each keystroke.
  std::string echoedIn = {};
  std::string echoWhenEmpty = {};
  std::string testId = {};
};

Node textInput(const TextInputProps& props, const i18n::Translator& texts);

// Whether fields of `type` get the clear button.
bool isClearable(InputType type);

}  // namespace kovra::ui::components
