/*
 * Drives the sync pill and popover through a rendered screen and checks the visible text, the
 * database tables and the number of cycles run. Tests usually seed rows first and then call
 * mount(), which builds the indicator, a view over it and a screen over the view. Clicks travel
 * from the screen through the view into handleEvent(), and the result shows in the next render.
 * Work that the indicator starts is asynchronous, so settle() has to run before its outcome is
 * checked.
 */
#include "ui/sync_status/sync_indicator.h"

#include <gtest/gtest.h>

#include "base/async/testing/run_until.h"
#include "ui/sync_status/sync_store_test_support.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"

namespace kovra::ui::sync_status {
namespace {

class SyncIndicatorTest : public testing::SyncStoreTest {
 protected:
  // The invalidate callback does nothing here, so what a test sees after settle() does not depend
  // on the indicator asking for a redraw.
  void mount() {
    indicator_ = std::make_unique<SyncIndicator>(
        SyncIndicatorServices{*store_, connectivity_, translator_, [] {}});
    view_ = std::make_unique<ui::testing::FunctionView>(
        [this] { return indicator_->render(); },
        [this](const UiEvent& event) { indicator_->handleEvent(event); });
    screen_ = std::make_unique<ui::testing::Screen>(*view_);
    settle();
  }
  // Looked up again on each call, so a test reads the current tree and not a node kept from before
  // a redraw.
  const Node& pill() { return screen_->getById("sync-pill"); }
  std::string pillText() { return *pill().attribute("title"); }
  // The click toggles, so call this only while the popover is closed. A failed ASSERT_NE leaves
  // this helper but not the calling test.
  void openPopover() {
    screen_->click(pill());
    settle();
    ASSERT_NE(screen_->queryByRole("dialog", "Sync status"), nullptr);
  }
  bool disabled(const Node& node) { return node.attribute("disabled") != nullptr; }

  // Declaration order matters: members are destroyed in reverse, so the screen goes before the
  // view it was built on, and the view before the indicator its callbacks use.
  std::unique_ptr<SyncIndicator> indicator_;
  std::unique_ptr<ui::testing::FunctionView> view_;
  std::unique_ptr<ui::testing::Screen> screen_;
};

TEST_F(SyncIndicatorTest, NamesItsStateAndOpensAndClosesThePopover) {
  mount();
  EXPECT_EQ(pillText(), "Not synced yet");
  EXPECT_EQ(*pill().attribute("aria-label"), "Sync status: Not synced yet");
  openPopover();
  EXPECT_NE(screen_->queryByText("Everything is saved to the server."), nullptr);
  EXPECT_NE(screen_->queryByText("Last sync: Not synced yet"), nullptr);
  screen_->press("Escape");
  EXPECT_EQ(screen_->queryByRole("dialog", "Sync status"), nullptr);
  // Also proves that Escape really closed it: had it stayed open, this click would close it and
  // the helper's assertion would fail.
  openPopover();
  screen_->click(pill());
  EXPECT_EQ(screen_->queryByRole("dialog", "Sync status"), nullptr);
}

TEST_F(SyncIndicatorTest, OfflineWithRowsWaitingListsThemLargestFirstAndBlocksSending) {
  for (const char* id : {"r1", "r2", "r3"})
    addPendingRoutineTree(id);
  // Leaves three routines and the single exercise r1-e pending, so the pill shows 3 + 1 = 4 and
  // the popover has two lines, tables with a count of zero being dropped.
  exec("UPDATE routine_days SET pending_sync = 0");
  exec("UPDATE exercises SET pending_sync = 0");
  exec("UPDATE exercises SET pending_sync = 1 WHERE id = 'r1-e'");
  connectivity_.setOnline(false);
  mount();
  EXPECT_EQ(pillText(), "Offline · 4 waiting");
  openPopover();
  EXPECT_NE(screen_->queryByText(
                "You're offline. Changes stay on this device and are sent when you reconnect."),
            nullptr);
  const auto lines = screen_->tree().findAll([](const Node& node) {
    const auto c = node.attribute("class");
    return c && *c == "sync-pending__line";
  });
  // An ASSERT, because the next lines index both entries.
  ASSERT_EQ(lines.size(), 2u);
  // textContent() runs the label and the count together, hence "Routines" followed by 3 without a
  // space.
  EXPECT_EQ(lines[0]->textContent(), "Routines3");
  EXPECT_EQ(lines[1]->textContent(), "Exercises1");
  EXPECT_TRUE(disabled(screen_->getByRole("button", "Sync now")));
  screen_->click(screen_->getByRole("button", "Sync now"));
  settle();
  EXPECT_EQ(cycles_, 0);
}

TEST_F(SyncIndicatorTest, DiscardAsksFirstAndKeepItChangesNothing) {
  addPendingRoutineTree("r1");
  refuse("routines", "r1");
  mount();
  // No detail follows the label, because only given-up rows are counted there and this row was
  // merely refused.
  EXPECT_EQ(pillText(), "Needs attention");
  openPopover();
  EXPECT_NE(screen_->queryByText("Not saved to the server"), nullptr);
  EXPECT_NE(screen_->queryByText("A routine wasn't accepted. It may be assigned to someone who "
                                 "isn't one of your active clients."),
            nullptr);
  EXPECT_EQ(screen_->queryByRole("button", "Retry"), nullptr) << "only given-up rows offer Retry";
  const std::string before = dumpRoutineTables();

  // This first click only opens the question; the tables must stay as they were until it is
  // confirmed.
  screen_->click(screen_->getByRole("button", "Discard"));
  EXPECT_NE(screen_->queryByText("Discard this change? It will be removed from this device."),
            nullptr);
  screen_->click(screen_->getByRole("button", "Keep it"));
  settle();
  EXPECT_EQ(dumpRoutineTables(), before);
  EXPECT_EQ(store_->state().failures.size(), 1u);
  EXPECT_NE(screen_->queryByRole("button", "Discard"), nullptr);

  screen_->click(screen_->getByRole("button", "Discard"));
  screen_->click(screen_->getByRole("button", "Yes, discard"));
  settle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines"), 0);
  // With the refused row gone nothing is failed or pending, so the state falls to Synced, and
  // without a finished cycle that reads "Not synced yet".
  EXPECT_EQ(pillText(), "Not synced yet");
  EXPECT_EQ(screen_->queryByText("Not saved to the server"), nullptr);
}

// Events come from the page; one naming a row the popover does not list, or
// confirming a discard nobody was asked about, changes nothing.
TEST_F(SyncIndicatorTest, ForgedRowActionsAreIgnored) {
  addPendingRoutineTree("listed");
  refuse("routines", "listed");
  addPendingRoutineTree("other");  // pending, not refused: not in the list
  mount();
  openPopover();
  const std::string before = dumpRoutineTables();
  // Calls handleEvent() directly, past the rendered buttons, so an event can carry arguments that
  // no button on the screen would send.
  const auto send = [&](const char* action, const native::bridge::Json& args) {
    UiEvent event;
    event.action = action;
    event.args = args;
    indicator_->handleEvent(event);
    settle();
  };
  const auto row = [](const std::string& rowId) {
    return native::bridge::Json{{"table", "routines"}, {"rowId", rowId}};
  };
  send("sync:confirm-discard", row("other"));
  // Tries to open the question for an unlisted row. The confirm that follows would delete the row
  // if this had been accepted.
  send("sync:discard", row("other"));
  send("sync:confirm-discard", row("other"));
  send("sync:retry-row", row("other"));
  send("sync:confirm-discard", row("listed"));  // never asked
  // The arguments are a bare string here instead of an object with table and rowId, and must be
  // ignored too.
  send("sync:confirm-discard", "listed");
  EXPECT_EQ(dumpRoutineTables(), before);
  EXPECT_EQ(cycles_, 0);
  EXPECT_EQ(screen_->queryByRole("button", "Yes, discard"), nullptr);
  EXPECT_TRUE(logged("[sync] ignored sync:confirm-discard"));

  // The listed row, asked about, still goes.
  screen_->click(screen_->getByRole("button", "Discard"));
  screen_->click(screen_->getByRole("button", "Yes, discard"));
  settle();
  // Shows that the refusals above were not a general block: the same discard, asked for and
  // confirmed, removes the listed row and leaves the other.
  EXPECT_EQ(column("SELECT id FROM routines"), std::vector<std::string>{"other"});
}

TEST_F(SyncIndicatorTest, AGivenUpRowOffersRetryAndAFailedDiscardKeepsTheQuestionOpen) {
  addPendingRoutineTree("r1");
  giveUpOn("routines", "r1");
  // Listed under a table the mirror does not know, so that its discard fails.
  refuse("workouts", "w1");
  mount();
  // Two rows are listed, but the count covers only the given-up one.
  EXPECT_EQ(pillText(), "Needs attention · 1 not sent");
  openPopover();
  const auto items = screen_->queryAllByRole("listitem");
  ASSERT_GE(items.size(), 2u);
  // Given-up rows come before refused ones, so the first item is r1.
  EXPECT_NE(screen_->within(*items[0]).queryByText(
                "We stopped retrying this one after several attempts. It is still on this device."),
            nullptr);

  // Found by its id, which holds the table and the row, so the click is sure to reach w1 and not
  // r1.
  screen_->click(screen_->getById("sync-discard-workouts-w1"));
  screen_->click(screen_->getByRole("button", "Yes, discard"));
  settle();
  EXPECT_NE(screen_->queryByTestId("sync-action-error"), nullptr);
  // The question stays after the failure, so the user can confirm again or keep the row.
  EXPECT_NE(screen_->queryByRole("button", "Yes, discard"), nullptr);

  screen_->click(screen_->getByRole("button", "Retry"));
  settle();
  EXPECT_EQ(screen_->queryByTestId("sync-action-error"), nullptr) << "a new action clears it";
  EXPECT_EQ(cycles_, 1);
  EXPECT_TRUE(store_->state().deadLettered.empty());
}

TEST_F(SyncIndicatorTest, RereadsThePendingStateEveryTenSeconds) {
  mount();
  EXPECT_EQ(pillText(), "Not synced yet");
  addPendingRoutineTree("r1");
  // Nine seconds is one short of the interval, so the new rows are in the database but the pill
  // still shows the old reading. The next second completes the ten and triggers the reread.
  clock_.advance(std::chrono::seconds(9));
  settle();
  EXPECT_EQ(pillText(), "Not synced yet");
  clock_.advance(std::chrono::seconds(1));
  settle();
  EXPECT_EQ(pillText(), "Waiting · 2 waiting");
}

}  // namespace
}  // namespace kovra::ui::sync_status
