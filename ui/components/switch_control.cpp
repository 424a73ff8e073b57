/*
 * Builds the checkbox node in one pass: the fixed attributes, then the optional ones, each left
 * off when its prop is false or empty, and last the binding of the action to the change event.
 */
#include "ui/components/switch_control.h"

#include "ui/view/page_protocol.h"

namespace kovra::ui::components {

Node switchControl(const SwitchProps& props) {
  Node control =
      h("input", {{"id", props.id}, {"type", "checkbox"}, {"role", "switch"}, {"class", "switch"}});
  if (props.checked)
    control.set("checked");
  if (props.disabled)
    control.set("disabled");
  if (!props.ariaLabel.empty())
    control.set("aria-label", props.ariaLabel);
  if (!props.describedBy.empty())
    control.set("aria-describedby", props.describedBy);
  bindAction(control, protocol::kOnChange, props.action);
  return control;
}

}  // namespace kovra::ui::components
