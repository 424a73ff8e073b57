/*
 * Drives a small page through a simulated screen and checks how dialogs open, close and move the
 * focus. The fixture's render() builds the tree from its flag and its two dialogs, and handle()
 * changes the dialogs in answer to events, so the tests act through clicks and keys and read back
 * the focus and the tree.
 */
#include "ui/components/modal.h"

#include <gtest/gtest.h>

#include "i18n/catalogs.h"
#include "ui/components/button.h"
#include "ui/components/confirm_dialog.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"

namespace kovra::ui::components {
namespace {

using testing::FunctionView;
using testing::Screen;

// A page with two openers and a dialog that can ask a question over itself.
class Dialogs : public ::testing::Test {
 protected:
  Dialogs()
      : view_([this] { return render(); }, [this](const UiEvent& event) { handle(event); }),
        screen_(view_) {}

  Node render() {
    Node page = h("main", {});
    if (showOpeners_) {
      page.append(button({.label = "Edit client", .action = Action{"open"}, .id = "edit"}));
      page.append(button({.label = "Notes", .action = Action{"open"}, .id = "notes"}));
    }
    page.append(button({.label = "Search", .action = Action{"noop"}, .id = "search"}));
    if (details_.isOpen()) {
      std::vector<Node> body;
      body.push_back(button({.label = "Remove client", .action = Action{"ask"}, .id = "remove"}));
      body.push_back(h("input", {{"id", "nickname"}, {"aria-label", "Nickname"}}));
      page.append(details_.render(
          {.title = "Client details",
           .body = std::move(body),
           .footer = {button(
               {.label = "Done", .action = Action{details_.closeAction()}, .id = "done"})}},
          texts_));
    }
    // Appended after the details dialog, so it is the topmost one when both are open.
    if (confirm_.isOpen())
      page.append(confirm_.render(texts_));
    return page;
  }

  void handle(const UiEvent& event) {
    // A dialog that takes the event ends the handling, so the confirmation sees only what the
    // details dialog refused.
    if (details_.handleEvent(event) || confirm_.handleEvent(event))
      return;
    if (event.action == "open")
      details_.open();
    if (event.action == "ask")
      confirm_.ask({.title = "Remove this client?"}, [] {});
  }

  std::string focusedId() {
    const Node* focused = screen_.focused();
    // Both no focus and a focused element without an id read as (none).
    return focused && focused->attribute("id") ? *focused->attribute("id") : "(none)";
  }

  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  Modal details_{"details"};
  ConfirmDialog confirm_{"confirm"};
  bool showOpeners_ = true;
  // Members are built in this order: the view's callbacks read the state above, and the screen is
  // made from the view, so these two stay last.
  FunctionView view_;
  Screen screen_;
};

TEST_F(Dialogs, OpeningMovesTheFocusInAndClosingGivesItBackToTheOpener) {
  screen_.click(screen_.getByRole("button", "Notes"));
  const Node& dialog = screen_.getByRole("dialog", "Client details");
  EXPECT_TRUE(screen_.within(dialog).queryByRole("button", "Close"));
  // Nothing in this dialog asks for the focus, so it goes to the first control, the close button
  // in the header.
  EXPECT_EQ(focusedId(), "details-close");

  screen_.click(screen_.getByRole("button", "Done"));
  EXPECT_EQ(screen_.queryByRole("dialog"), nullptr);
  // Both openers send the same action, so the focus follows the element that was clicked, not the
  // action.
  EXPECT_EQ(focusedId(), "notes");
}

TEST_F(Dialogs, WhenTheOpenerIsGoneTheFocusGoesToTheMostRecentElementStillPresent) {
  // Builds the focus history search, edit, notes; with the last two gone, search is the most
  // recent one left.
  screen_.focus(screen_.getByRole("button", "Search"));
  screen_.focus(screen_.getByRole("button", "Edit client"));
  screen_.click(screen_.getByRole("button", "Notes"));
  showOpeners_ = false;  // the screen behind lost both openers meanwhile
  screen_.press("Escape");
  EXPECT_EQ(screen_.queryByRole("dialog"), nullptr);
  EXPECT_EQ(focusedId(), "search");
}

TEST_F(Dialogs, EscapeClosesOnlyTheTopmostDialog) {
  screen_.click(screen_.getByRole("button", "Edit client"));
  screen_.click(screen_.getByRole("button", "Remove client"));
  ASSERT_EQ(screen_.openDialogs().size(), 2u);
  EXPECT_EQ(focusedId(), "confirm-cancel");

  screen_.press("Escape");
  ASSERT_EQ(screen_.openDialogs().size(), 1u);
  EXPECT_TRUE(screen_.queryByRole("dialog", "Client details"));
  EXPECT_EQ(focusedId(), "remove") << "back to the button inside the dialog that stays open";

  screen_.press("Escape");
  EXPECT_TRUE(screen_.openDialogs().empty());
  EXPECT_EQ(focusedId(), "edit");
}

TEST_F(Dialogs, ABackdropClickClosesAndAClickInsideDoesNot) {
  screen_.click(screen_.getByRole("button", "Edit client"));
  const Node& dialog = screen_.getByRole("dialog", "Client details");
  // Neither the title nor the panel itself has a click action.
  screen_.click(screen_.getByText("Client details"));
  screen_.click(dialog);
  EXPECT_TRUE(details_.isOpen());
  // The backdrop has no id or role to ask for, so it is found by its class.
  const Node* backdrop = screen_.tree().find([](const Node& n) {
    return n.attribute("class") && *n.attribute("class") == "modal__backdrop";
  });
  ASSERT_NE(backdrop, nullptr);
  screen_.click(*backdrop);
  EXPECT_FALSE(details_.isOpen());
}

TEST_F(Dialogs, TabStaysInsideTheTopmostDialog) {
  screen_.click(screen_.getByRole("button", "Edit client"));
  EXPECT_EQ(focusedId(), "details-close");
  screen_.press("Tab");
  EXPECT_EQ(focusedId(), "remove");
  screen_.press("Tab");
  EXPECT_EQ(focusedId(), "nickname");
  screen_.press("Tab");
  EXPECT_EQ(focusedId(), "done");
  // The order is close, remove, nickname, done; the fourth Tab wraps to the first and Shift+Tab
  // wraps back to the last.
  screen_.press("Tab");
  EXPECT_EQ(focusedId(), "details-close");
  screen_.press("Tab", {.shift = true});
  EXPECT_EQ(focusedId(), "done");
}

TEST_F(Dialogs, EachDialogIsARegionNamedByItsTitle) {
  screen_.click(screen_.getByRole("button", "Edit client"));
  // The region is the overlay, which has the bare id; the dialog attributes sit on the panel
  // inside.
  EXPECT_TRUE(screen_.getById("details").isRegion());
  const Node& panel = screen_.getById("details-panel");
  EXPECT_EQ(*panel.attribute("aria-modal"), "true");
  EXPECT_EQ(*panel.attribute("data-on-close"), "details:close");
}

}  // namespace
}  // namespace kovra::ui::components
