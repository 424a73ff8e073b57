/*
 * Exercises the dashboard from database rows to rendered text, on the signed-in fixture and its
 * movable clock. Tests add clients, routines and logs, open the screen, and compare the attention
 * rows as the trainer reads them; clicks are checked through the recorded navigation paths. Tests
 * that change logs or the time open the dashboard again, so that the panel is computed from the
 * new state.
 */
#include "ui/screens/dashboard/dashboard_screen.h"

#include <gtest/gtest.h>

#include "ui/screens/testing/signed_in_screen_fixture.h"
#include "ui/stores/adherence_queries.h"
#include "ui/stores/seen_hard_ratings.h"

namespace kovra::ui::screens {
namespace {

using testing::kDay;
using testing::kStart;

// One row of the attention list as the trainer reads it.
struct Shown {
  std::string name;
  std::vector<std::string> reasons;
  bool operator==(const Shown&) const = default;
};

// Lets a failed comparison print rows in readable form, such as {Kai: [No active routine]}.
std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  out << "{" << shown.name << ":";
  for (const auto& reason : shown.reasons)
    out << " [" << reason << "]";
  return out << "}";
}

// Blanks around both sides make this match whole class names, so "attention-entry" is not found
// inside "attention-entry__name".
bool hasClass(const Node& node, std::string_view name) {
  const auto* classes = node.attribute("class");
  return classes && (" " + *classes + " ").find(" " + std::string(name) + " ") != std::string::npos;
}

class DashboardScreenTest : public testing::SignedInScreenTest {
 protected:
  ui::testing::Screen& openDashboard() {
    return open(
        [](RoutedScreenContext context) { return makeDashboardScreen(std::move(context)); });
  }
  // The cast holds only once openDashboard() has put a DashboardScreen behind routed_.
  const DashboardScreen& dashboard() const { return static_cast<const DashboardScreen&>(*routed_); }

  // Collects the rows from the drawn tree, so it sees no more than the entry limit allows, while
  // dashboard().attention() holds the full list.
  std::vector<Shown> attention() {
    std::vector<Shown> shown;
    for (const auto* entry : screen_->tree().findAll(
             [](const Node& node) { return hasClass(node, "attention-entry"); })) {
      Shown row;
      if (const auto* name =
              entry->find([](const Node& n) { return hasClass(n, "attention-entry__name"); }))
        row.name = name->textContent();
      for (const auto* badge : entry->findAll([](const Node& n) { return hasClass(n, "badge"); }))
        row.reasons.push_back(badge->textContent());
      shown.push_back(std::move(row));
    }
    return shown;
  }

  // Marks the logs present now as seen for trainer "u-1". The read must return an entry for the
  // client, since at() throws on a missing key.
  void markSeen(const std::string& clientId) {
    const auto logs =
        async::blockOn(stores::readLogsOfClients(view_->services().database(), {clientId}));
    stores::markHardRatingsSeen(window_->storage(), "u-1", clientId, logs.at(clientId),
                                async::now());
  }
};

// The ranking on the virtual clock: two reasons before one, ties by name,
// a client who never logged, and the on-track clients left out.
TEST_F(DashboardScreenTest, TheAttentionListRanksClientsByTheirReasonsThenByName) {
  const struct {
    std::string id;
    std::string name;
    bool activeRoutine;
    std::vector<std::pair<std::int64_t, std::string>> logs;  // seconds before now, difficulty
  } clients[] = {
      {"r1", "Olga", true, {{kDay, "medium"}}},                             // on track
      {"r2", "Nina", false, {{kDay, "medium"}}},                            // no routine
      {"r3", "Marta", true, {{9 * kDay, "medium"}}},                        // quiet 9
      {"r4", "Luis", true, {}},                                             // never logged
      {"r5", "Kai", false, {{3 * kDay, "hard"}, {3 * kDay + 60, "hard"}}},  // two reasons
      {"r6", "Jon", true, {{8 * kDay, "medium"}, {2 * kDay, "hard"}}},      // hard only: 1
      {"r7", "Ivan", true, {{10 * kDay, "hard"}}},                          // quiet; old hard
      {"r8", "ana", true, {{20 * kDay, "medium"}, {6 * kDay, "hard"}}},     // hard in the week
      {"r9", "Álex", false, {}},                                            // no routine, no logs
  };
  for (const auto& client : clients) {
    addClient(client.id, "active", client.name, client.id + "@x.test");
    // For clients marked as having no active routine the plan is still active but tied to no
    // client, so it must not count for them.
    addRoutine("rt-" + client.id, "Plan", client.activeRoutine ? "c-" + client.id : "", true);
    for (const auto& [ago, difficulty] : client.logs)
      addLog("c-" + client.id, kStart - ago, difficulty);
  }
  // Neither has a routine, so both would show up in the list if the status were ignored.
  addClient("p1", "pending", "Paula", "p1@x.test");
  addClient("i1", "inactive", "Irene", "i1@x.test");

  openDashboard();
  EXPECT_EQ(dashboard().panelState(), DashboardScreen::PanelState::List);
  // Kai alone has two reasons; the others follow by name with case and accents ignored. Jon's
  // workout of 8 days ago does not make him quiet, because he also trained 2 days ago, and Ivan's
  // hard lift of 10 days ago is too old to count.
  const std::vector<Shown> expected = {
      {"Kai", {"No active routine", "2 hard-rated lifts this week"}},
      {"Álex", {"No active routine"}},
      {"ana", {"1 hard-rated lift this week"}},
      {"Ivan", {"No workout in 10 days"}},
      {"Jon", {"1 hard-rated lift this week"}},
      {"Luis", {"Hasn't logged a workout yet"}},
      {"Marta", {"No workout in 9 days"}},
      {"Nina", {"No active routine"}},
  };
  EXPECT_EQ(attention(), expected);

  // Five days later Olga is still on track at six days, Kai's and Jon's hard
  // lifts have left the week, and Jon is quiet at exactly seven days.
  app_.clock.advance(std::chrono::hours(24 * 5));
  openDashboard();
  // Each age grows by five days: ana 6 to 11, Ivan 10 to 15, Jon 2 to 7, Marta 9 to 14. Everybody
  // listed now has a single reason, so Kai loses the lead and the names alone decide.
  const std::vector<Shown> later = {
      {"Álex", {"No active routine"}},      {"ana", {"No workout in 11 days"}},
      {"Ivan", {"No workout in 15 days"}},  {"Jon", {"No workout in 7 days"}},
      {"Kai", {"No active routine"}},       {"Luis", {"Hasn't logged a workout yet"}},
      {"Marta", {"No workout in 14 days"}}, {"Nina", {"No active routine"}},
  };
  EXPECT_EQ(attention(), later);
}

TEST_F(DashboardScreenTest, OpeningAClientMarksItsHardRatingsSeenAndOnlyNewOnesCountAgain) {
  addClient("r1", "active", "Kai", "kai@x.test");
  addLog("c-r1", kStart - 3 * kDay, "hard");
  addLog("c-r1", kStart - 3 * kDay + 60, "hard");
  addClient("r2", "active", "Zed", "zed@x.test");
  auto& screen = openDashboard();
  EXPECT_EQ(attention(),
            (std::vector<Shown>{{"Kai", {"No active routine", "2 hard-rated lifts this week"}},
                                {"Zed", {"No active routine"}}}));
  screen.click(screen.getByRole("button", "Open client Kai"));
  // Both clients lack a routine, so there are two such buttons; index 1 belongs to Zed, who is
  // ranked second.
  screen.click(*screen.queryAllByRole("button", "Create routine").at(1));
  EXPECT_EQ(navigated_, (std::vector<std::string>{"/clients/c-r1", "/routines/new?clientId=c-r2"}));

  markSeen("c-r1");  // what the client detail does when it opens
  openDashboard();
  EXPECT_EQ(attention(),
            (std::vector<Shown>{{"Kai", {"No active routine"}}, {"Zed", {"No active routine"}}}));
  // A log added after the marking is unseen, so the count is 1 and not 3.
  addLog("c-r1", kStart - 30, "hard");
  openDashboard();
  EXPECT_EQ(attention()[0], (Shown{"Kai", {"No active routine", "1 hard-rated lift this week"}}));
}

TEST_F(DashboardScreenTest, CountersAndRecentCardsCountEveryRelationButListOnlyActiveOnes) {
  addClient("r1", "active", "Ana", "ana@x.test");
  // Gives Ana an acceptance time of kStart - 10, later than the kStart - 100 of r2, so she leads
  // the recent clients.
  exec("UPDATE professional_clients SET accepted_at = " + std::to_string(kStart - 10) +
       " WHERE id = 'r1'");
  addClient("r2", "active", "", "bea@x.test", "", kStart - 100);  // no name: the e-mail
  addClient("r3", "pending", "Cy", "cy@x.test", "", kStart);
  addClient("r4", "inactive", "Di", "di@x.test", "", kStart);
  addRoutine("t1", "Template", "", false, kStart - 50);
  addRoutine("a1", "Plan A", "c-r1", true, kStart - 40);
  auto& screen = openDashboard();
  EXPECT_EQ(screen.getByTestId("dashboard-greeting").textContent(), "Welcome, Coach Carter");
  // The text of the three links runs together: four relations of any status, two routines, one of
  // them active.
  EXPECT_EQ(screen.getByTestId("dashboard-counters").textContent(),
            "4Clients2Routines1Active Routines");
  // Each row reads as avatar letter, name, e-mail. The second client has no name, so the e-mail
  // appears twice.
  EXPECT_EQ(screen.getByTestId("recent-clients").textContent(),
            "AAnaana@x.testBbea@x.testbea@x.test");
  EXPECT_EQ(screen.getByTestId("recent-routines").textContent(), "Plan AActiveTemplateInactive");
  // Ana has an active plan but no logs. The template belongs to no client, so the other one still
  // counts as having no routine.
  EXPECT_EQ(attention(), (std::vector<Shown>{{"Ana", {"Hasn't logged a workout yet"}},
                                             {"bea@x.test", {"No active routine"}}}));

  screen.click(screen.getById("db-routine-a1"));
  screen.click(screen.getById("db-client-c-r2"));
  screen.click(screen.getById("db-count-active"));
  EXPECT_EQ(navigated_, (std::vector<std::string>{"/routines/a1", "/clients/c-r2", "/routines"}));
}

TEST_F(DashboardScreenTest, ALongListShowsTheMostUrgentFirstAndGrowsOnRequest) {
  // Thirty clients without a routine have one reason each, which is five more than the screen
  // draws at first.
  for (int i = 10; i < 40; ++i)
    addClient("r" + std::to_string(i), "active", "Client " + std::to_string(i),
              "c" + std::to_string(i) + "@x.test");
  addLog("c-r39", kStart - kDay, "hard");  // two reasons: first, though last by name
  auto& screen = openDashboard();
  ASSERT_EQ(dashboard().attention().size(), 30u);
  auto shown = attention();
  ASSERT_EQ(shown.size(), 25u);
  EXPECT_EQ(shown.front().name, "Client 39");
  // Client 39 takes the first of the 25 places, and Client 10 to Client 33 fill the other 24.
  EXPECT_EQ(shown.back().name, "Client 33");
  screen.click(screen.getByRole("button", "Show 5 more"));
  EXPECT_EQ(attention().size(), 30u);
  EXPECT_EQ(screen.queryById("db-show-more"), nullptr);
}

// The pending client is left out of both the attention list and the recent card, so one reports
// everybody on track and the other shows its empty message.
TEST_F(DashboardScreenTest, WithoutActiveClientsEverybodyIsOnTrack) {
  addClient("r3", "pending", "Cy", "cy@x.test");
  auto& screen = openDashboard();
  EXPECT_EQ(dashboard().panelState(), DashboardScreen::PanelState::AllGood);
  EXPECT_NE(screen.queryByText("All your clients are on track."), nullptr);
  EXPECT_NE(screen.queryByText("You don't have any clients yet"), nullptr);
  EXPECT_NE(screen.queryByText("No routines yet"), nullptr);
}

TEST_F(DashboardScreenTest, AFailedReadOffersTryAgainWhichComputesAfresh) {
  addClient("r1", "active", "Ana", "ana@x.test");
  // With the log table renamed the log read fails while the client and routine lists still load,
  // so the failure shows in the panel.
  exec("ALTER TABLE exercise_logs RENAME TO exercise_logs_away");
  auto& screen = openDashboard();
  EXPECT_EQ(dashboard().panelState(), DashboardScreen::PanelState::Error);
  EXPECT_NE(screen.queryByText("Couldn't check your clients. Try again."), nullptr);

  exec("ALTER TABLE exercise_logs_away RENAME TO exercise_logs");
  // Clients and routines are the same as before the failure, so this passes only because the retry
  // forces a computation.
  screen.click(screen.getByRole("button", "Try Again"));
  // The click merely starts the read; settling lets it finish before the state is checked.
  settle();
  EXPECT_EQ(dashboard().panelState(), DashboardScreen::PanelState::List);
  EXPECT_EQ(attention(), (std::vector<Shown>{{"Ana", {"No active routine"}}}));
}

TEST_F(DashboardScreenTest, MarkupRightToLeftNamesAndMissingProfilesRenderAsText) {
  addClient("r1", "active", "<b>Bold</b> & co", "b@x.test");
  addClient("r2", "active", "مريم", "m@x.test");
  addClient("r3", "active", "", "");                  // no profile in the mirror
  // An active routine whose client is not on the roster still appears among the recent routines,
  // but adds no attention row.
  addRoutine("x1", "<i>Orphan</i>", "c-gone", true);  // its client was removed
  auto& screen = openDashboard();
  // One reason each, so names decide: the missing one comes first, and the markup is compared and
  // shown letter by letter.
  EXPECT_EQ(attention(), (std::vector<Shown>{{"", {"No active routine"}},
                                             {"<b>Bold</b> & co", {"No active routine"}},
                                             {"مريم", {"No active routine"}}}));
  // No element was created from the name, so it reached the tree as plain text.
  EXPECT_EQ(screen.tree().find([](const Node& node) { return node.tag() == "b"; }), nullptr);
  EXPECT_NE(screen.queryByText("<i>Orphan</i>"), nullptr);
  // Without a name the label ends after the blank that would separate the two.
  EXPECT_EQ(*screen.getById("db-open-c-r3").attribute("aria-label"), "Open client ");
}

}  // namespace
}  // namespace kovra::ui::screens
