/*
 * Drives the panel through a simulated screen, backed by a real InboxStore and a test database.
 * The fixture places the bell and, while open, the panel in one view, as a host would; the tests
 * then add notifications, click, and check both what is shown and what the store holds. Clicks
 * that start detached work must be followed by settle() before their results are checked.
 */
#include "ui/notifications/inbox_panel.h"

#include <gtest/gtest.h>

#include "base/async/testing/run_until.h"
#include "i18n/catalogs.h"
#include "src/lib/db/mirror_test_fixture.h"
#include "ui/stores/local_calendar.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"

namespace kovra::ui::notifications {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

// Member order matters: the panel refers to the store and the translator, and the screen to the
// view, so each is declared after what it uses and destroyed before it.
class InboxPanelTest : public db::MirrorTest {
 protected:
  // Midnight plus 39 hours is 15:00 on the following day, so the clock moves forward whatever the
  // time at the start: from 10:00 it advances 29 hours.
  InboxPanelTest() {
    EXPECT_TRUE(bootstrap());
    // Mid-afternoon, so that "today" holds a few hours back.
    clock_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(
        stores::localMidnight(stores::localDateOf(clock_.wallNow())) + hours(39) -
        clock_.wallNow()));
    view_ = std::make_unique<ui::testing::FunctionView>(
        [this] {
          Node root = h("div", {}, {panel_.renderBell()});
          if (panel_.isOpen())
            root.append(panel_.renderPanel());
          return root;
        },
        [this](const UiEvent& event) { panel_.handleEvent(event); });
    screen_ = std::make_unique<ui::testing::Screen>(*view_);
  }
  // Marking as read runs detached from the click, so the test clock has to run until that work is
  // done.
  void settle() { ASSERT_TRUE(async::testing::runUntilSettled(clock_, std::chrono::seconds(10))); }
  // Passes a fixed id and time so that tests can find "inbox-entry-" plus the id and know its
  // group. The empty currency test means no such check is made.
  void arrive(const std::string& id, const std::string& type, async::TimeMs at,
              nlohmann::json data = {{"clientName", "Ann"}, {"clientId", "c1"}}) {
    run(inbox_.receive("trainer-a", type, std::move(data), {}, ArrivalDetails{id, at}));
  }
  std::string bellLabel() { return *screen_->getById("inbox-bell").attribute("aria-label"); }

  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  InboxStore inbox_{db_};
  std::vector<std::string> visited_;
  InboxPanel panel_{InboxPanelServices{
      inbox_, texts_, [this](const std::string& path) { visited_.push_back(path); }, [] {}}};
  std::unique_ptr<ui::testing::FunctionView> view_;
  std::unique_ptr<ui::testing::Screen> screen_;
};

TEST(InboxBadgeTest, CountsUpTo99) {
  EXPECT_EQ(badgeText(0), "");
  EXPECT_EQ(badgeText(1), "1");
  EXPECT_EQ(badgeText(99), "99");
  EXPECT_EQ(badgeText(100), "99+");
}

// Needs kInboxCap to be at least 100, since the unread count is taken after the list has been cut
// to the cap.
TEST_F(InboxPanelTest, TheBellNamesTheUnreadCount) {
  EXPECT_EQ(bellLabel(), "Open notifications");
  EXPECT_EQ(screen_->getById("inbox-bell").textContent(), "");
  for (int i = 0; i < 100; ++i)
    arrive("n" + std::to_string(i), "client_inactive", clock_.wallNow() - minutes(i));
  EXPECT_EQ(bellLabel(), "Open notifications, 100 unread");
  EXPECT_EQ(screen_->getById("inbox-bell").textContent(), "99+");
}

// From 15:00, two hours back is 13:00 today, while thirty hours back is 09:00 yesterday. The
// markup in the client's name must appear as plain characters, and the space in the client's id
// must come out encoded in the route.
TEST_F(InboxPanelTest, ListsTodayAndEarlierAndOpeningAnEntryReadsItAndGoesToTheClient) {
  screen_->click(screen_->getById("inbox-bell"));
  EXPECT_NE(screen_->queryByText("No notifications yet. Client activity will show up here."),
            nullptr);
  arrive("today", "client_hard_rating", clock_.wallNow() - hours(2),
         {{"clientName", "<b>Ann</b>"}, {"exerciseName", "Squat"}, {"clientId", "c 1"}});
  arrive("earlier", "weekly_training_report", clock_.wallNow() - hours(30),
         {{"completedWorkouts", 3}, {"activeClients", 2}});
  run(inbox_.receive("trainer-a", "client_said_hello", {}, {},
                     ArrivalDetails{"odd", clock_.wallNow()}));

  const auto& dialog = screen_->getByRole("dialog", "Notifications");
  const auto entries = screen_->within(dialog).queryAllByRole("button");
  std::vector<std::string> texts;
  // textContent joins the title, time, body and hidden "Unread" text without separators, which is
  // why the expected strings run together.
  for (const auto* node : screen_->tree().findAll([](const Node& n) {
         const auto* id = n.attribute("data-testid");
         return id && *id == "inbox-entry";
       }))
    texts.push_back(node->textContent());
  EXPECT_EQ(
      texts,
      (std::vector<std::string>{
          "Hard exercise2 hours ago<b>Ann</b> rated Squat as hardUnread",
          "Weekly reportyesterdayLast week - workouts completed: 3, active clients: 2Unread"}));
  EXPECT_NE(screen_->queryByText("Today"), nullptr);
  EXPECT_NE(screen_->queryByText("Earlier"), nullptr);
  EXPECT_NE(screen_->queryByText("3 unread"), nullptr)
      << "the unknown type is not listed, but counted";

  // The report goes first because opening it leaves the panel open; the client entry closes it,
  // and nothing could be clicked afterwards.
  screen_->click(screen_->getById("inbox-entry-earlier"));
  settle();
  EXPECT_TRUE(visited_.empty()) << "the weekly report leads nowhere";
  EXPECT_TRUE(panel_.isOpen());
  screen_->click(screen_->getById("inbox-entry-today"));
  settle();
  EXPECT_EQ(visited_, std::vector<std::string>{"/clients/c%201"});
  EXPECT_FALSE(panel_.isOpen());
  // Of three unread, two were opened; the one left is the unlisted type.
  EXPECT_EQ(inbox_.state().unreadCount, 1);
}

// One entry is read beforehand, so the filter has something to hide.
TEST_F(InboxPanelTest, TheUnreadFilterAndMarkAllRead) {
  arrive("a", "client_inactive", clock_.wallNow() - minutes(3));
  arrive("b", "client_accepted_invite", clock_.wallNow() - minutes(2));
  run(inbox_.markRead("trainer-a", "a"));
  screen_->click(screen_->getById("inbox-bell"));
  screen_->click(screen_->getByRole("tab", "Unread"));
  EXPECT_EQ(screen_->queryAllByRole("tab").size(), 2u);
  EXPECT_NE(screen_->queryById("inbox-entry-b"), nullptr);
  EXPECT_EQ(screen_->queryById("inbox-entry-a"), nullptr);

  // The filter still stands on unread, so with entries in the store but none unread the caught-up
  // text appears instead of the empty one.
  screen_->click(screen_->getByRole("button", "Mark all read"));
  settle();
  EXPECT_NE(screen_->queryByText("You're all caught up. Nothing unread."), nullptr);
  EXPECT_NE(screen_->getByRole("button", "Mark all read").attribute("disabled"), nullptr);
  EXPECT_EQ(bellLabel(), "Open notifications");

  screen_->press("Escape");
  EXPECT_FALSE(panel_.isOpen());
  screen_->click(screen_->getById("inbox-bell"));
  EXPECT_EQ(*screen_->getByRole("tab", "All").attribute("aria-selected"), "true")
      << "every opening starts on All";
}

}  // namespace
}  // namespace kovra::ui::notifications
