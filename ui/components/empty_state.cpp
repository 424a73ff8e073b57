/*
 * Stacks an icon, a title and an optional description, followed by up to two buttons.
 */
#include "ui/components/empty_state.h"

namespace kovra::ui::components {

Node emptyState(const EmptyStateProps& props) {
  Node panel = h("div", {{"class", "empty-state"}});
  if (!props.id.empty())
    panel.set("id", props.id);
  panel.append(icon(props.icon, "empty-state__icon"));
  panel.append(h("h3", {{"class", "empty-state__title"}}, {text(props.title)}));
  if (!props.description.empty())
    panel.append(h("p", {{"class", "empty-state__description"}}, {text(props.description)}));
  // Without either button the actions wrapper is left out, so no empty div remains.
  if (props.primary || props.secondary) {
    Node actions = h("div", {{"class", "empty-state__actions"}});
    if (props.primary) {
      // Copied because the props are const; the variant is then overridden, so whatever the caller
      // chose is ignored.
      ButtonProps primary = *props.primary;
      primary.variant = ButtonVariant::Primary;
      actions.append(button(primary));
    }
    if (props.secondary) {
      // Same for the secondary button, which is always outlined and follows the primary.
      ButtonProps secondary = *props.secondary;
      secondary.variant = ButtonVariant::Outline;
      actions.append(button(secondary));
    }
    panel.append(std::move(actions));
  }
  return panel;
}

}  // namespace kovra::ui::components
