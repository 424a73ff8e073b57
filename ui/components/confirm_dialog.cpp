/*
 * Keeps one pending question with its two callbacks and turns the dialog's events into exactly one
 * answer. ask() stores the request, render() draws it with actions prefixed by the dialog's id,
 * and handleEvent() matches those names and passes the answer to finish(), which closes the dialog
 * and runs the matching callback.
 */
#include "ui/components/confirm_dialog.h"

#include "ui/components/button.h"
#include "ui/components/modal.h"

namespace kovra::ui::components {

void ConfirmDialog::ask(ConfirmRequest request, std::function<void()> onConfirm,
                        std::function<void()> onCancel) {
  // The replaced question is answered with cancel before its callbacks are overwritten.
  if (open_)
    finish(false);
  request_ = std::move(request);
  onConfirm_ = std::move(onConfirm);
  onCancel_ = std::move(onCancel);
  open_ = true;
}

bool ConfirmDialog::handleEvent(const UiEvent& event) {
  if (event.action == componentAction(id_, "confirm")) {
    // A click that raced the button becoming disabled, or a dialog already closed.
    if (open_ && confirmable())
      finish(true);
    // Claimed even when nothing happened, so a late or refused press is not offered to other
    // handlers.
    return true;
  }
  if (event.action == componentAction(id_, "cancel")) {
    if (open_)
      finish(false);
    return true;
  }
  return false;
}

bool ConfirmDialog::confirmable() const {
  // A missing canConfirm counts as yes; confirmDisabled blocks whatever canConfirm says.
  return !request_.confirmDisabled && (!request_.canConfirm || request_.canConfirm());
}

void ConfirmDialog::finish(bool confirmed) {
  // Closed before the callback runs; otherwise an ask() inside it would find the dialog open and
  // cancel it.
  open_ = false;
  // Taken out first: the callback may ask the next question.
  auto run = std::exchange(confirmed ? onConfirm_ : onCancel_, nullptr);
  // Both are cleared before the call, so callbacks set by a new question survive and the unused
  // one releases its captures.
  onConfirm_ = nullptr;
  onCancel_ = nullptr;
  if (run)
    run();
}

Node ConfirmDialog::render(const i18n::Translator& texts) const {
  std::vector<Node> body;
  if (!request_.description.empty())
    body.push_back(h("p", {{"id", id_ + "-description"}, {"class", "confirm__description"}},
                     {text(request_.description)}));
  std::vector<Node> footer;
  // Cancel takes the focus on opening, so a stray Enter does not confirm.
  footer.push_back(button({.label = request_.cancelText.empty() ? texts.translate("common.cancel")
                                                                : request_.cancelText,
                           .action = Action{componentAction(id_, "cancel")},
                           .variant = ButtonVariant::Outline,
                           .autofocus = true,
                           .id = id_ + "-cancel"}));
  footer.push_back(
      button({.label = request_.confirmText.empty() ? texts.translate("common.confirm")
                                                    : request_.confirmText,
              .action = Action{componentAction(id_, "confirm")},
              .variant = request_.variant == ConfirmVariant::Danger ? ButtonVariant::Danger
                                                                    : ButtonVariant::Warning,
              .disabled = !confirmable(),
              .id = id_ + "-confirm"}));
  // The modal gets the cancel action as its own close action, so its ways of closing end in the
  // same branch as the cancel button.
  Node dialog = modalDialog(id_, componentAction(id_, "cancel"),
                            {.title = request_.title,
                             .body = std::move(body),
                             .footer = std::move(footer),
                             .size = ModalSize::Small},
                            texts);
  return dialog;
}

}  // namespace kovra::ui::components
