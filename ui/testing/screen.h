#pragma once

// A headless stand-in for the page client, so that screen tests read like a
// trainer using the window: find what is on screen (queries.h), then click,
// type, choose, press keys and submit. Events reach the view exactly as the
// page forwards them (the same message, parsed by the interface's own
// reader), and the page's generic behaviours are reproduced: focus moving on
// clicks and Tab, keyboard activation of buttons, links and data-key-activate
// elements, implicit form submission on Enter, the clear button of text
// fields, the focused field keeping its typed value across renders, and for
// modal dialogs the Tab trap, focus moving in on opening and back on closing,
// and Escape sent to the topmost one only. The dialog behaviour is
// page_focus.h, a function-by-function mirror of web/src/modals.js; the event
// forwarding in screen.cpp mirrors the listeners of web/src/main.js. Not
// reproduced: what the interface itself tells the page (Interface::focus,
// history, clipboard); read those from the headless shell's posted messages.
//
// Every query renders the view first. Nodes a query returned stay readable
// until 32 further renders; an action given an older node acts on the
// element in its place now (same id, else same position).

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/bridge/json.h"
#include "ui/testing/locator.h"
#include "ui/testing/page_focus.h"
#include "ui/testing/queries.h"
#include "ui/testing/tree_index.h"
#include "ui/view/interface.h"
#include "ui/view/node.h"
#include "ui/view/ui_event.h"
#include "ui/view/view.h"

namespace kovra::ui::testing {

class Screen {
 public:
  // Drives a view on its own, rendering it as the interface would.
  explicit Screen(View& view);
  // Drives a window's interface: events go through its page-message handler.
  explicit Screen(Interface& window);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The window's tree as rendered now.
  const Node& tree();

  Queries queries();
  // Queries inside `node` (which must come from a recent render).
  Queries within(const Node& node);

  const Node& getByRole(std::string_view role, std::optional<std::string_view> name = {}) {
    return queries().getByRole(role, name);
  }
  const Node* queryByRole(std::string_view role, std::optional<std::string_view> name = {}) {
    return queries().queryByRole(role, name);
  }
  std::vector<const Node*> queryAllByRole(std::string_view role,
                                          std::optional<std::string_view> name = {}) {
    return queries().queryAllByRole(role, name);
  }
  const Node& getByLabel(std::string_view label) { return queries().getByLabel(label); }
  const Node* queryByLabel(std::string_view label) { return queries().queryByLabel(label); }
  const Node& getByText(std::string_view text) { return queries().getByText(text); }
  const Node* queryByText(std::string_view text) { return queries().queryByText(text); }
  const Node& getByTestId(std::string_view testId) { return queries().getByTestId(testId); }
  const Node* queryByTestId(std::string_view testId) { return queries().queryByTestId(testId); }
  const Node& getById(std::string_view id) { return queries().getById(id); }
  const Node* queryById(std::string_view id) { return queries().queryById(id); }

  // The user's actions.
  void click(const Node& node);
  // Moves the pointer onto `node`: the nearest pointer-enter handler hears it.
  void hover(const Node& node);
  // Focuses the field and types `text` one character at a time (a key-down
  // and an input event per character), after what the field holds.
  void type(const Node& field, std::string_view text);
  // Replaces the field's text in one input event, as pasting over it would.
  void fill(const Node& field, std::string_view value);
  // Chooses the option with `value` (an input and a change event).
  void selectOption(const Node& select, std::string_view value);
  // Clicks the checkbox or radio button if it is not already in that state.
  void setChecked(const Node& box, bool checked);
  // Submits the form that holds `node` (or is it).
  void submit(const Node& node);
  void focus(const Node& node);
  // A key press on the focused element (the document when none is).
  // Keys are named as the page names them: "Enter", " ", "Escape", "Tab", "a".
  void press(std::string_view key, Modifiers modifiers = {});
  void press(const Node& node, std::string_view key, Modifiers modifiers = {});

  // What the page would report now.
  const Node* focused();
  std::string valueOf(const Node& control);
  bool isChecked(const Node& control);
  // The open modal dialogs (elements with data-modal), topmost last.
  std::vector<const Node*> openDialogs();

 private:
  struct Snapshot;

  const Snapshot& current();
  std::unique_ptr<Snapshot> render();
  void settle(const Snapshot* before, const Snapshot& now);

  // `node` (from any kept render) as it is in the current render.
  const Node& live(const Node& node);

  void moveFocusByTab(bool shift, const Snapshot& snapshot);

  std::string liveValue(const Node& control, const Snapshot& snapshot) const;
  void setLiveValue(const Node& control, const Snapshot& snapshot, std::string value);
  bool liveChecked(const Node& control, const Snapshot& snapshot) const;
  void forward(const Node& element, std::string_view attribute, const Node& target,
               const Snapshot& snapshot,
               native::bridge::Json extra = native::bridge::Json::object());
  void forwardInput(const Node& control, const Snapshot& snapshot, bool change);
  void dispatchKey(const Node& target, std::string_view key, Modifiers modifiers);
  void clickAt(const Node& target);
  void submitForm(const Node& form);
  void send(const native::bridge::Json& message);

  View* view_ = nullptr;
  Interface* window_ = nullptr;
  std::deque<std::unique_ptr<Snapshot>> snapshots_;  // oldest first
  PageFocus focus_;
  struct LiveValue {
    Locator control;
    std::string value;
  };
  std::map<std::string, LiveValue> liveValues_;  // what the user typed, by control

  std::map<std::string, bool> liveChecked_;
};

}  // namespace kovra::ui::testing
