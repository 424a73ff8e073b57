/*
 * Turns button props into a button element. Variant and size become classes, optional props become
 * attributes only when set, and the children follow in a fixed order: spinner or icon, then label.
 * The click action is bound last through bindAction.
 */
#include "ui/components/button.h"

#include "ui/view/page_protocol.h"

namespace kovra::ui::components {
namespace {

std::string_view variantClass(ButtonVariant variant) {
  switch (variant) {
    case ButtonVariant::Primary:
      return "button--primary";
    case ButtonVariant::Secondary:
      return "button--secondary";
    case ButtonVariant::Outline:
      return "button--outline";
    case ButtonVariant::Danger:
      return "button--danger";
    case ButtonVariant::DangerGhost:
      return "button--danger-ghost";
    case ButtonVariant::Ghost:
      return "button--ghost";
    case ButtonVariant::Warning:
      return "button--warning";
  }
  // Only a value outside the enum gets here; the button then has no variant class.
  return "";
}

std::string_view sizeClass(ButtonSize size) {
  switch (size) {
    case ButtonSize::Small:
      return "button--sm";
    case ButtonSize::Medium:
      return "button--md";
    case ButtonSize::Large:
      return "button--lg";
  }
  return "";
}

}  // namespace

Node button(const ButtonProps& props) {
  Node element = h("button", {{"type", props.submit ? "submit" : "button"},
                              {"class", "button " + std::string(variantClass(props.variant)) + " " +
                                            std::string(sizeClass(props.size))}});
  if (!props.id.empty())
    element.set("id", props.id);
  if (!props.ariaLabel.empty())
    element.set("aria-label", props.ariaLabel);
  if (!props.testId.empty())
    element.set("data-testid", props.testId);
  if (props.autofocus)
    element.set(std::string(protocol::kAutofocus));
  // Loading implies disabled, so a caller need not set both to stop a second press.
  if (props.disabled || props.loading)
    element.set("disabled");
  // The spinner wins over the icon, so a loading button never shows both.
  if (props.loading) {
    element.set("aria-busy", "true");
    element.append(h("span", {{"class", "spinner"}, {"aria-hidden", "true"}}));
  } else if (props.icon) {
    element.append(icon(*props.icon));
  }
  if (!props.label.empty())
    element.append(h("span", {{"class", "button__label"}}, {text(props.label)}));
  // Bound even while disabled or loading; the disabled attribute is what holds the click back.
  if (props.action)
    bindAction(element, protocol::kOnClick, *props.action);
  return element;
}

}  // namespace kovra::ui::components
