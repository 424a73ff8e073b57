/*
 * Turns text field props into a node tree: an input with its attributes and action, wrapped in a
 * div with the optional icon and clear button, then handed to field() with the label and error.
 * The input is completed before it is moved into the wrapper, so whatever concerns it has to be
 * set earlier. The id ties the parts together: the clear button names the input by it.
 */
#include "ui/components/text_input.h"

#include "ui/components/field.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::components {
namespace {

std::string_view typeName(InputType type) {
  switch (type) {
    case InputType::Text:
      return "text";
    case InputType::Search:
      return "search";
    case InputType::Email:
      return "email";
    case InputType::Tel:
      return "tel";
    case InputType::Url:
      return "url";
    case InputType::Password:
      return "password";
    case InputType::Number:
      return "number";
    case InputType::Date:
      return "date";
    case InputType::Time:
      return "time";
  }
  // Reached only by a value outside the enumerators, since each listed one returns above.
  return "text";
}

}  // namespace

bool isClearable(InputType type) {
  return type == InputType::Text || type == InputType::Search || type == InputType::Email ||
         type == InputType::Tel || type == InputType::Url;
}

Node textInput(const TextInputProps& props, const i18n::Translator& texts) {
  Node input = h("input", {{"id", props.id},
                           {"type", std::string(typeName(props.type))},
                           {"class", "text-input__field"}});
  // A password never goes into the page's markup; the field keeps what was typed.
  if (props.type != InputType::Password)
    input.set("value", props.value);
  if (!props.name.empty())
    input.set("name", props.name);
  if (!props.placeholder.empty())
    input.set("placeholder", props.placeholder);
  if (!props.ariaLabel.empty())
    input.set("aria-label", props.ariaLabel);
  if (!props.autocomplete.empty())
    input.set("autocomplete", props.autocomplete);
  if (props.disabled)
    input.set("disabled");
  if (props.required)
    input.set("required");
  // Zero, the default, and negative values leave the attribute off, so no minimum applies.
  if (props.minLength > 0)
    input.set("minlength", std::to_string(props.minLength));
  if (props.autofocus)
    input.set(std::string(protocol::kAutofocus));
  if (!props.testId.empty())
    input.set("data-testid", props.testId);
  // The two attributes go together: the text for an empty field means nothing without the element
  // that echoes it.
  if (!props.echoedIn.empty()) {
    input.set(std::string(protocol::kEchoedIn), props.echoedIn);
    input.set(std::string(protocol::kEchoWhenEmpty), props.echoWhenEmpty);
  }
  markInvalid(input, props.id, props.error);
  if (props.onInput)
    bindAction(input, protocol::kOnInput, *props.onInput);

  Node control =
      h("div", {{"class", props.icon ? "text-input text-input--with-icon" : "text-input"}});
  if (props.icon)
    control.append(icon(*props.icon, "text-input__icon"));
  control.append(std::move(input));
  // Judged by the value being rendered: a search field "client-search" holding "ann" gets a button
  // with the id "client-search-clear", and the same field holding "" gets none.
  if (props.clearable && isClearable(props.type) && !props.value.empty() && !props.disabled) {
    const std::string label = texts.translate("common.clearField");
    control.append(h("button",
                     {{"type", "button"},
                      {"id", props.id + "-clear"},
                      {"class", "text-input__clear"},
                      // Out of the Tab order: Tab after typing goes on to the
                      // next field, as in any form.
                      {"tabindex", "-1"},
                      {"aria-label", label},
                      {"title", label},
                      {std::string(protocol::kClears), props.id}},
                     {icon(Icon::Close)}));
  }
  return field(props.id, props.label, std::move(control), props.error);
}

}  // namespace kovra::ui::components
