/*
 * Runs a toaster on a virtual clock, so its stay and fade are checked to the millisecond without
 * waiting. The view renders the toaster and feeds button presses back to it, while a counter
 * records how often it asked for a new render.
 */
#include "ui/components/toaster.h"

#include <gtest/gtest.h>

#include "base/async/virtual_clock.h"
#include "i18n/catalogs.h"
#include "ui/testing/event.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"

namespace kovra::ui::components {
namespace {

using namespace std::chrono_literals;
using testing::event;
using testing::FunctionView;
using testing::Screen;

class Toasts : public ::testing::Test {
 protected:
  Toasts()
      : view_([this] { return h("main", {}, {toaster_.render(texts_)}); },
              [this](const UiEvent& event) { toaster_.handleEvent(event); }),
        screen_(view_) {}

  // Error toasts have the role "alert" and so are not in this list.
  std::vector<std::string> shown() {
    std::vector<std::string> texts;
    for (const Node* toast : screen_.queryAllByRole("status"))
      texts.push_back(toast->find([](const Node& n) { return n.tag() == "p"; })->textContent());
    return texts;
  }

  async::VirtualClock clock_;
  // Installed before toaster_ is built and removed after it is destroyed, so the toasts' timers
  // run on clock_ throughout.
  async::ScopedScheduler useClock_{clock_};
  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  int changes_ = 0;
  Toaster toaster_{[this] { ++changes_; }};
  FunctionView view_;
  Screen screen_;
};

TEST_F(Toasts, ASixthToastDropsTheOldest) {
  for (int i = 1; i <= 6; ++i)
    toaster_.success("Saved " + std::to_string(i));
  EXPECT_EQ(shown(),
            (std::vector<std::string>{"Saved 2", "Saved 3", "Saved 4", "Saved 5", "Saved 6"}));
}

TEST_F(Toasts, AToastStaysFourSecondsThenFadesForTwoHundredMilliseconds) {
  toaster_.info("Routine assigned");
  // Taken after show() has already notified once, so only the timer's changes are counted: one for
  // the fade, one for the removal.
  const int before = changes_;
  clock_.advance(3999ms);
  EXPECT_EQ(*screen_.getByRole("status").attribute("class"), "toast toast--info");
  clock_.advance(1ms);
  EXPECT_EQ(*screen_.getByRole("status").attribute("class"), "toast toast--info toast--leaving");
  EXPECT_EQ(changes_, before + 1) << "the fade needs a render";
  clock_.advance(199ms);
  EXPECT_EQ(shown().size(), 1u);
  clock_.advance(1ms);
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(changes_, before + 2);
  EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(Toasts, AToastMayStayLongerAndAnErrorIsAnnouncedAsAnAlert) {
  toaster_.show(ToastKind::Error, "Could not save", {.duration = 10000ms});
  // Past the default 4000 ms and its fade, so the toast is here only thanks to its own duration.
  clock_.advance(9000ms);
  const Node& alert = screen_.getByRole("alert");
  EXPECT_EQ(screen_.within(alert).getByText("Could not save").tag(), "p");
  // 10200 ms in all: the 10000 ms stay and the 200 ms fade.
  clock_.advance(1200ms);
  EXPECT_EQ(screen_.queryByRole("alert"), nullptr);
}

TEST_F(Toasts, TheActionRunsOnceAndDismisses) {
  int undone = 0;
  toaster_.show(ToastKind::Success, "Client archived",
                {.action = ToastAction{"Undo", [&] { ++undone; }}});
  const Node& undo = screen_.getByRole("button", "Undo");
  // Built from the button's arguments before the click, because the click removes the button.
  const UiEvent press =
      event("toasts:action", native::bridge::Json::parse(*undo.attribute("data-args")));
  screen_.click(undo);
  toaster_.handleEvent(press);  // a second press that was already on its way
  EXPECT_EQ(undone, 1);
  EXPECT_TRUE(shown().empty());
  clock_.advance(5000ms);
  EXPECT_EQ(undone, 1);
}

TEST_F(Toasts, TheCloseButtonDismissesOnlyItsToast) {
  toaster_.warning("Offline");
  toaster_.success("Saved");
  const auto closes = screen_.queryAllByRole("button", "Close");
  ASSERT_EQ(closes.size(), 2u);
  // The oldest toast comes first, so this closes "Offline".
  screen_.click(*closes[0]);
  EXPECT_EQ(shown(), (std::vector<std::string>{"Saved"}));
  clock_.advance(4200ms);
  EXPECT_EQ(toaster_.size(), 0u);
}

}  // namespace
}  // namespace kovra::ui::components
