#pragma once

// Modal dialogs: a dimmed backdrop and a panel with a title bar (title and a
// close button labelled "Close"), a body and an optional footer of
// right-aligned buttons. The close button, a click on the backdrop and Escape
// (sent by the page, for the topmost dialog only) all send the close action.
//
// The page traps Tab inside the topmost dialog, moves the focus into a dialog
// when it opens (to the element marked data-autofocus, else the first control),
// gives it back when the dialog closes (to the element that had it, else the
// most recent of the last five focused elements still present), and stops the
// page behind from scrolling while any dialog is open.

#include <string>
#include <string_view>
#include <vector>

#include "i18n/translator.h"
#include "ui/components/action.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"

namespace kovra::ui::components {

enum class ModalSize { Small, Medium, Large, ExtraLarge };

struct ModalContent {
  std::string title;
  std::vector<Node> body = {};
  std::vector<Node> footer = {};  // none: no footer
  ModalSize size = ModalSize::Medium;
};

// One open dialog. `id` is the id of its region (each dialog is one); the
// close action must need no arguments, since Escape sends it without any.
Node modalDialog(std::string_view id, const std::string& closeAction, const ModalContent& content,
                 const i18n::Translator& texts);

// A dialog a view owns: whether it is open, and its own close action.
class Modal {
 public:
  explicit Modal(std::string id) : id_(std::move(id)) {}

  const std::string& id() const { return id_; }
  bool isOpen() const { return open_; }
  void open() { open_ = true; }
  void close() { open_ = false; }

  // Closes the dialog on its close action; returns whether the event was that.
  bool handleEvent(const UiEvent& event);
  std::string closeAction() const { return componentAction(id_, "close"); }

  // The dialog's markup; render it only while open.
  Node render(const ModalContent& content, const i18n::Translator& texts) const {
    return modalDialog(id_, closeAction(), content, texts);
  }

 private:
  std::string id_;
  bool open_ = false;
};

}  // namespace kovra::ui::components
