/*
 * Builds the markup of one dialog and handles the event that closes it. modalDialog() nests a
 * backdrop and a panel in an overlay that is its own region, and derives the ids of the title,
 * close button and panel from the dialog's id, so that id must be unique on the page. Modal keeps
 * only the id and an open flag: handleEvent() clears the flag, and the owning view must then stop
 * rendering the dialog.
 */
#include "ui/components/modal.h"

#include "ui/components/icon.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::components {
namespace {

std::string_view sizeClass(ModalSize size) {
  switch (size) {
    case ModalSize::Small:
      return "modal__panel--sm";
    case ModalSize::Medium:
      return "modal__panel--md";
    case ModalSize::Large:
      return "modal__panel--lg";
    case ModalSize::ExtraLarge:
      return "modal__panel--xl";
  }
  return "";
}

}  // namespace

Node modalDialog(std::string_view id, const std::string& closeAction, const ModalContent& content,
                 const i18n::Translator& texts) {
  const std::string base(id);
  const std::string closeLabel = texts.translate("common.close");

  // The backdrop is the panel's sibling, so a click inside the panel never reaches it.
  Node backdrop =
      h("div", {{"class", "modal__backdrop"}, {std::string(protocol::kOnClick), closeAction}});

  Node header =
      h("div", {{"class", "modal__header"}},
        {h("h2", {{"id", base + "-title"}, {"class", "modal__title"}}, {text(content.title)}),
         h("button",
           {{"type", "button"},
            {"id", base + "-close"},
            {"class", "modal__close"},
            {"aria-label", closeLabel},
            {"title", closeLabel},
            {std::string(protocol::kOnClick), closeAction}},
           {icon(Icon::Close)})});

  // The label points at the heading's id built above, so both must keep the same suffix. A
  // tabindex of -1 lets script focus the panel without making it a Tab stop.
  Node panel = h("div", {{"id", base + "-panel"},
                         {"class", "modal__panel " + std::string(sizeClass(content.size))},
                         {"role", "dialog"},
                         {"aria-modal", "true"},
                         {"aria-labelledby", base + "-title"},
                         {"tabindex", "-1"},
                         {std::string(protocol::kModal), ""},
                         {std::string(protocol::kOnClose), closeAction}});
  panel.append(std::move(header));
  panel.append(h("div", {{"class", "modal__body"}}, content.body));
  if (!content.footer.empty())
    panel.append(h("div", {{"class", "modal__footer"}}, content.footer));

  Node overlay =
      h("div", {{"id", base}, {"class", "modal"}}, {std::move(backdrop), std::move(panel)});
  overlay.asRegion();
  return overlay;
}

bool Modal::handleEvent(const UiEvent& event) {
  // Other events are refused, so a view can offer the same one to its next dialog.
  if (event.action != closeAction())
    return false;
  open_ = false;
  return true;
}

}  // namespace kovra::ui::components
