/*
 * Builds a panel from header, body and footer nodes, which it moves out of its by-value props.
 */
#include "ui/components/card.h"

#include "ui/view/page_protocol.h"

namespace kovra::ui::components {

Node card(CardProps props) {
  Node panel = h("div", {{"class", props.action ? "card card--clickable" : "card"}});
  if (!props.id.empty())
    panel.set("id", props.id);
  if (!props.testId.empty())
    panel.set("data-testid", props.testId);
  // A clickable card is a div, so it needs a tab stop and key activation to work from the
  // keyboard. The aria-label is used only here.
  if (props.action) {
    panel.set("tabindex", "0");
    panel.set(std::string(protocol::kKeyActivate));
    if (!props.ariaLabel.empty())
      panel.set("aria-label", props.ariaLabel);
    bindAction(panel, protocol::kOnClick, *props.action);
  }
  if (!props.header.empty())
    panel.append(h("div", {{"class", "card__header"}}, std::move(props.header)));
  // The body area is there even when empty, unlike the header and footer.
  panel.append(h("div", {{"class", "card__body"}}, std::move(props.body)));
  if (!props.footer.empty())
    panel.append(h("div", {{"class", "card__footer"}}, std::move(props.footer)));
  return panel;
}

}  // namespace kovra::ui::components
