/*
 * Builds a select element from its props and hands it to field() for the label and error text.
 * Optional attributes are set only when their prop is filled in.
 */
#include "ui/components/select_field.h"

#include "ui/components/field.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::components {

Node selectField(const SelectProps& props) {
  Node select = h("select", {{"id", props.id}, {"class", "select__field"}});
  if (!props.name.empty())
    select.set("name", props.name);
  if (!props.ariaLabel.empty())
    select.set("aria-label", props.ariaLabel);
  if (props.disabled)
    select.set("disabled");
  if (props.required)
    select.set("required");
  if (!props.testId.empty())
    select.set("data-testid", props.testId);
  markInvalid(select, props.id, props.error);
  if (props.onChange)
    bindAction(select, protocol::kOnChange, *props.onChange);

  if (!props.placeholder.empty()) {
    Node placeholder = h("option", {{"value", ""}, {"disabled", ""}}, {text(props.placeholder)});
    // An empty value means nothing is chosen yet, so the placeholder shows; being disabled, it
    // cannot be picked again later.
    if (props.value.empty())
      placeholder.set("selected");
    select.append(std::move(placeholder));
  }
  for (const auto& option : props.options) {
    Node element = h("option", {{"value", option.value}}, {text(option.label)});
    if (option.value == props.value)
      element.set("selected");
    select.append(std::move(element));
  }
  // The id stays on the select, not on this div, so the label points at the control itself.
  return field(props.id, props.label, h("div", {{"class", "select"}}, {std::move(select)}),
               props.error);
}

}  // namespace kovra::ui::components
