#pragma once

// The question before a destructive action: a small dialog with a title, an
// optional description, a cancel and a confirm button. Confirming closes it
// and runs the confirm callback; every other way of closing it (the cancel
// button, the close button, the backdrop, Escape, a newer question replacing
// it) counts as cancel.

#include <functional>
#include <string>

#include "i18n/translator.h"
#include "ui/components/action.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::components {

enum class ConfirmVariant { Danger, Warning };

struct ConfirmRequest {
  std::string title;
  std::string description = {};
  std::string confirmText = {};  // empty: "Confirm"
  std::string cancelText = {};   // empty: "Cancel"
  ConfirmVariant variant = ConfirmVariant::Danger;
  bool confirmDisabled = false;
  // Asked at every render and press while open, for what can change meanwhile
  // (the connection): confirming stays possible only while it says so.
  std::function<bool()> canConfirm = {};
};

class ConfirmDialog {
 public:
  explicit ConfirmDialog(std::string id) : id_(std::move(id)) {}

  // Opens the dialog with `request`. Exactly one of the callbacks runs, once.
  void ask(ConfirmRequest request, std::function<void()> onConfirm,
           std::function<void()> onCancel = {});
  void setConfirmDisabled(bool disabled) { request_.confirmDisabled = disabled; }

  bool isOpen() const { return open_; }
  const std::string& id() const { return id_; }

  // Handles the dialog's own actions; returns whether the event was one of them.
  bool handleEvent(const UiEvent& event);

  // The dialog's markup; render it only while open.
  Node render(const i18n::Translator& texts) const;

  // Whether its confirm button acts now.
  bool confirmable() const;
  std::string confirmAction() const { return componentAction(id_, "confirm"); }

 private:
  void finish(bool confirmed);

  std::string id_;
  bool open_ = false;
  ConfirmRequest request_;
  std::function<void()> onConfirm_;
  std::function<void()> onCancel_;
};

}  // namespace kovra::ui::components
