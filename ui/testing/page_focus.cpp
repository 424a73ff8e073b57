/*
 * Keeps the focus of a simulated page as a Locator and moves it when modal dialogs open, close or
 * change. A new render goes through settleFocusAfterPatch, which compares the dialogs it knows
 * with the modal elements now in the tree, drops and adds entries, and hands the focus on. The
 * order in dialogs_ decides which dialog is topmost, and that one bounds both Tab and the choice
 * of a new focus. Elements focused outside dialogs are remembered as places to return to.
 */
#include "ui/testing/page_focus.h"

#include <algorithm>

#include "ui/testing/accessibility.h"
#include "ui/view/page_protocol.h"

namespace kovra::ui::testing {
namespace {

bool isModal(const Node& node) {
  return !node.isText() && node.attribute(protocol::kModal) != nullptr;
}

}  // namespace

std::vector<const Node*> tabbables(const Node& scope, const TreeIndex& index) {
  std::vector<const Node*> found;
  for (const Node* element : index.elements()) {
    if (index.isInside(*element, scope) && isTabbable(*element, index))
      found.push_back(element);
  }
  return found;
}

const Node* PageFocus::focused(const TreeIndex& index) const {
  return focus_ ? resolve(*focus_, index) : nullptr;
}

void PageFocus::focus(const Node* node, const TreeIndex& index) {
  if (!node || node == &index.root()) {
    focus_.reset();
    return;
  }
  focus_ = locate(*node, index);
  // Only elements outside dialogs are remembered, because one inside a dialog would be gone just
  // when closing that dialog calls for a place to return to.
  if (!index.closest(*node, isModal))
    rememberFocus(*focus_);
}

void PageFocus::rememberFocus(const Locator& element) {
  // Removing an equal entry first keeps the list free of duplicates: with a, b remembered,
  // focusing a again gives b, a.
  recentFocus_.erase(std::remove(recentFocus_.begin(), recentFocus_.end(), element),
                     recentFocus_.end());
  recentFocus_.push_back(element);
  if (recentFocus_.size() > protocol::kRecentFocus)
    recentFocus_.pop_front();
}

std::vector<const Node*> PageFocus::openModals(const TreeIndex& index) const {
  std::vector<const Node*> open;
  for (const auto& dialog : dialogs_) {
    if (const Node* element = resolve(dialog.dialog, index))
      open.push_back(element);
  }
  return open;
}

const Node* PageFocus::topmostModal(const TreeIndex& index) const {
  const auto open = openModals(index);
  return open.empty() ? nullptr : open.back();
}

// Where the focus goes when dialogs close: the element that had it before the
// last of them opened, else the most recent of the remembered ones still
// present; while another dialog stays open, only an element inside it.
const Node* PageFocus::focusAfterClosing(const std::optional<Locator>& previous,
                                         const TreeIndex& now) const {
  const Node* topmost = topmostModal(now);
  auto acceptable = [&](const Node* node) {
    return node && !isHidden(*node, now) && (!topmost || now.isInside(*node, *topmost));
  };
  if (const Node* element = previous ? resolve(*previous, now) : nullptr; acceptable(element))
    return element;
  for (auto recent = recentFocus_.rbegin(); recent != recentFocus_.rend(); ++recent) {
    if (const Node* element = resolve(*recent, now); acceptable(element))
      return element;
  }
  if (!topmost)
    return nullptr;
  const auto items = tabbables(*topmost, now);
  return items.empty() ? topmost : items.front();
}

void PageFocus::settleFocusAfterPatch(const TreeIndex& now) {
  // The focus stays on its element while that element is still there.
  if (!focused(now))
    focus_.reset();

  std::optional<Locator> previous;
  bool closed = false;
  for (auto dialog = dialogs_.begin(); dialog != dialogs_.end();) {
    const Node* element = resolve(dialog->dialog, now);
    if (element && isModal(*element)) {
      ++dialog;
      continue;
    }
    closed = true;
    // Overwritten by each closed dialog, so the one opened last decides. If A opened from a button
    // and B from inside A, and both close at once, B's place lies in the vanished A and
    // focusAfterClosing falls back to the remembered button.
    previous = dialog->returnTo;
    dialog = dialogs_.erase(dialog);
  }
  if (closed) {
    if (const Node* target = focusAfterClosing(previous, now))
      focus(target, now);
  }
  for (const Node* element : now.elements()) {
    if (!isModal(*element))
      continue;
    const Locator dialog = locate(*element, now);
    if (std::any_of(dialogs_.begin(), dialogs_.end(),
                    [&](const OpenDialog& open) { return open.dialog == dialog; }))
      continue;
    // Recorded before the focus moves below, so returnTo holds the element focused before the
    // dialog opened. For a second dialog opened by the same render, that is the control chosen in
    // the first.
    dialogs_.push_back({dialog, focus_});
    const Node* first = nullptr;
    for (const Node* inside : now.elements()) {
      if (now.isInside(*inside, *element) && inside->attribute(protocol::kAutofocus)) {
        first = inside;
        break;
      }
    }
    if (!first) {
      const auto items = tabbables(*element, now);
      first = items.empty() ? element : items.front();
    }
    focus(first, now);
  }
  // A patch that took the focused control away leaves the focus outside the
  // topmost dialog: it waits on the dialog itself and goes to the dialog's
  // chosen control once there is one.
  const Node* top = topmostModal(now);
  if (!top)
    return;
  const Node* wanted = nullptr;
  for (const Node* inside : now.elements()) {
    if (now.isInside(*inside, *top) && inside->attribute(protocol::kAutofocus) &&
        !inside->attribute("disabled")) {
      wanted = inside;
      break;
    }
  }
  const Node* active = focused(now);
  if (!active || (active != top && !now.isInside(*active, *top))) {
    focus(wanted ? wanted : top, now);
  } else if (active == top && wanted) {
    focus(wanted, now);
  }
}

bool PageFocus::trapTab(bool shift, const TreeIndex& index) {
  const Node* modal = topmostModal(index);
  if (!modal)
    return false;
  const auto items = tabbables(*modal, index);
  // A dialog with nothing to tab to still swallows the key; otherwise the focus would wander
  // behind it.
  if (items.empty())
    return true;
  const Node* active = focused(index);
  const bool outside = !active || !index.isInside(*active, *modal);
  // The wrap happens only at the ends: among a, b, c, Shift+Tab on a goes to c, while on b the
  // result is false and the caller moves the focus.
  if (shift && (active == items.front() || outside)) {
    focus(items.back(), index);
    return true;
  }
  if (!shift && (active == items.back() || outside)) {
    focus(items.front(), index);
    return true;
  }
  return false;
}

std::optional<std::string> PageFocus::closeTopmostModal(const TreeIndex& index) const {
  const Node* modal = topmostModal(index);
  const std::string* action = modal ? modal->attribute(protocol::kOnClose) : nullptr;
  if (!action || action->empty())
    return std::nullopt;
  return *action;
}

}  // namespace kovra::ui::testing
