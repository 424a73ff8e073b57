#pragma once

// The page's focus for the headless screen: which element has it, and how it
// moves around modal dialogs. The dialog part mirrors web/src/modals.js
// function by function (each member names the function it stands for), and
// the number of remembered elements comes from the page protocol both sides
// are generated from; change the two files together. Elements are held by
// Locator, as the page holds them by element and id, so that they are found
// again in later renders.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/testing/locator.h"
#include "ui/testing/tree_index.h"
#include "ui/view/node.h"

namespace kovra::ui::testing {

// The elements inside `scope` that Tab reaches, in document order.
std::vector<const Node*> tabbables(const Node& scope, const TreeIndex& index);

class PageFocus {
 public:
  // The focused element as it is in `index`, or null (the document).
  const Node* focused(const TreeIndex& index) const;
  // Gives `node` the focus (null or the root: the document), remembering it
  // as the page's focusin listener does (rememberFocus).
  void focus(const Node* node, const TreeIndex& index);

  // settleFocusAfterPatch: after a render, the focus leaves an element that
  // is gone; dialogs that closed give it back and dialogs that opened take it.
  void settleFocusAfterPatch(const TreeIndex& now);
  // trapTab: keeps Tab inside the topmost dialog. Returns whether it handled the key.
  bool trapTab(bool shift, const TreeIndex& index);
  // closeTopmostModal: the close action of the topmost dialog, or nothing
  // when no dialog is open or it names none.
  std::optional<std::string> closeTopmostModal(const TreeIndex& index) const;
  // openModals: the open dialogs present in `index`, topmost last.
  std::vector<const Node*> openModals(const TreeIndex& index) const;

 private:
  struct OpenDialog {
    Locator dialog;
    std::optional<Locator> returnTo;
  };

  void rememberFocus(const Locator& element);
  const Node* topmostModal(const TreeIndex& index) const;
  const Node* focusAfterClosing(const std::optional<Locator>& previous, const TreeIndex& now) const;

  std::optional<Locator> focus_;
  std::deque<Locator> recentFocus_;  // outside dialogs, most recent last
  std::vector<OpenDialog> dialogs_;  // in opening order
};

}  // namespace kovra::ui::testing
