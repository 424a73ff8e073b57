/*
 * Drives the confirmation dialog through a scripted screen, the way a user would, and counts how
 * often each callback runs. The fixture's page shows the dialog only while it is open, and events
 * from the page go back to the dialog. Some tests also send events straight to the dialog, to
 * imitate presses that arrive after the page should have stopped them.
 */
#include "ui/components/confirm_dialog.h"

#include <gtest/gtest.h>

#include <functional>

#include "i18n/catalogs.h"
#include "ui/testing/event.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"

namespace kovra::ui::components {
namespace {

using testing::event;
using testing::FunctionView;
using testing::Screen;

// A page with a Delete button and the dialog under test; each test opens the dialog with ask() and
// reads the two counters.
class Confirmation : public ::testing::Test {
 protected:
  Confirmation()
      : view_(
            [this] {
              Node page = h("main", {}, {h("button", {{"id", "delete"}}, {text("Delete")})});
              if (dialog_.isOpen())
                page.append(dialog_.render(texts_));
              return page;
            },
            [this](const UiEvent& event) { dialog_.handleEvent(event); }),
        screen_(view_) {}

  // Replaces whatever question is open, with callbacks that only count.
  void ask(ConfirmRequest request = {.title = "Delete routine?",
                                     .description = "This cannot be undone."}) {
    dialog_.ask(
        std::move(request), [this] { ++confirmed_; }, [this] { ++cancelled_; });
  }

  // Found by class, as it is looked up without a role or text. Call it only while the dialog is
  // open, since its caller dereferences the result.
  const Node* backdrop() {
    return screen_.tree().find([](const Node& n) {
      return n.attribute("class") && *n.attribute("class") == "modal__backdrop";
    });
  }

  // The texts and the dialog are declared before the view and screen, whose lambdas use them, so
  // they are built first and destroyed last.
  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  ConfirmDialog dialog_{"confirm-delete"};
  int confirmed_ = 0;
  int cancelled_ = 0;
  FunctionView view_;
  Screen screen_;
};

TEST_F(Confirmation, ConfirmingRunsTheActionOnceAndCloses) {
  ask();
  EXPECT_TRUE(screen_.queryByRole("dialog", "Delete routine?"));
  EXPECT_TRUE(screen_.queryByText("This cannot be undone."));
  const Node& confirm = screen_.getByRole("button", "Confirm");
  screen_.click(confirm);
  EXPECT_FALSE(dialog_.isOpen());
  // The same press arriving twice (a double click before the page updated).
  dialog_.handleEvent(event("confirm-delete:confirm"));
  // The second press found the dialog closed, so the count stays at one.
  EXPECT_EQ(confirmed_, 1);
  EXPECT_EQ(cancelled_, 0);
}

TEST_F(Confirmation, EveryOtherWayOfClosingCountsAsCancel) {
  // Each way is a lambda, so its element is looked up when it runs, after ask() has opened the
  // dialog.
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"the cancel button", [&] { screen_.click(screen_.getByRole("button", "Cancel")); }},
      {"the close button", [&] { screen_.click(screen_.getByRole("button", "Close")); }},
      {"the backdrop", [&] { screen_.click(*backdrop()); }},
      {"Escape", [&] { screen_.press("Escape"); }},
  };
  // Grows by one per way, from 1 to 4, because the fixture's counter is not reset between rounds.
  int expected = 0;
  for (const auto& [way, close] : ways) {
    ask();
    close();
    ++expected;
    EXPECT_EQ(cancelled_, expected) << way;
    EXPECT_EQ(confirmed_, 0) << way;
    dialog_.handleEvent(event("confirm-delete:cancel"));  // a late second close
    EXPECT_EQ(cancelled_, expected) << way << " cancelled twice";
  }
}

TEST_F(Confirmation, ANewerQuestionCancelsTheOneStillOpen) {
  ask();
  // Adds 10 rather than 1, so the total tells which question was confirmed: 10 means only the
  // newer one, 11 would mean both.
  dialog_.ask({.title = "Something else?"}, [this] { confirmed_ += 10; });
  EXPECT_EQ(cancelled_, 1);
  screen_.click(screen_.getByRole("button", "Confirm"));
  EXPECT_EQ(confirmed_, 10);
}

TEST_F(Confirmation, ADisabledConfirmButtonDoesNothing) {
  ask({.title = "Delete routine?", .confirmDisabled = true});
  screen_.click(screen_.getByRole("button", "Confirm"));
  // Sent directly, bypassing the disabled button, to test the dialog's own check.
  dialog_.handleEvent(event("confirm-delete:confirm"));  // raced the button turning disabled
  EXPECT_TRUE(dialog_.isOpen());
  EXPECT_EQ(confirmed_, 0);
  // Changes the open question in place; the same dialog can then be confirmed.
  dialog_.setConfirmDisabled(false);
  screen_.click(screen_.getByRole("button", "Confirm"));
  EXPECT_EQ(confirmed_, 1);
}

TEST_F(Confirmation, CustomTextsAndTheWarningVariant) {
  ask({.title = "Leave without saving?",
       .confirmText = "Leave",
       .cancelText = "Stay",
       .variant = ConfirmVariant::Warning});
  EXPECT_NE(screen_.getByRole("button", "Leave").attribute("class")->find("button--warning"),
            std::string::npos);
  EXPECT_TRUE(screen_.queryByRole("button", "Stay"));
  screen_.click(screen_.getByRole("button", "Stay"));
  EXPECT_EQ(cancelled_, 1);

  // The defaults return with the next question: neither the "Leave" label nor the warning variant
  // carries over.
  ask();
  EXPECT_NE(screen_.getByRole("button", "Confirm").attribute("class")->find("button--danger"),
            std::string::npos);
}

TEST_F(Confirmation, TheCancelButtonTakesTheFocusSoEnterDoesNotDestroy) {
  // Focus starts on the button behind the dialog, so the end of the test can check that it returns
  // there.
  screen_.focus(screen_.getByRole("button", "Delete"));
  ask();
  // Enter lands on the focused cancel button, hence one cancel and no confirm.
  screen_.press("Enter");
  EXPECT_EQ(cancelled_, 1);
  EXPECT_EQ(confirmed_, 0);
  EXPECT_EQ(*screen_.focused()->attribute("id"), "delete");
}

}  // namespace
}  // namespace kovra::ui::components
