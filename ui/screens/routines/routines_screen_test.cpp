/*
 * Drives the routines screen by clicks on a test page and checks the visible text, the toasts and
 * the rows in the database. A test seeds clients and routines, opens the screen, acts, and calls
 * settle() after actions that start store work, before it reads their results. Failures come from
 * SQL triggers or a renamed table, so the store's own error handling runs. A client added as r1
 * has the client id c-r1, and a routine added with an empty client id is a template.
 */
#include "ui/screens/routines/routines_screen.h"

#include <gtest/gtest.h>

#include "ui/screens/testing/signed_in_screen_fixture.h"

namespace kovra::ui::screens {
namespace {

using testing::kStart;

// Adds helpers that build a routine with days, exercises and sets, count what a client ended up
// with, and read the table as text.
class RoutinesScreenTest : public testing::SignedInScreenTest {
 protected:
  // The screen starts its loads in the constructor, so rows meant for the first load have to be
  // seeded before this call.
  ui::testing::Screen& openRoutines() {
    return open([](RoutedScreenContext context) { return makeRoutinesScreen(std::move(context)); });
  }

  // Two days, three exercises, two sets each.
  void addStructure(const std::string& routineId) {
    // The ids are built from the routine's id: t1 gets days t1-d1 and t1-d2, exercises t1-e1 to
    // t1-e3, and sets such as t1-e1-s1. Several routines can therefore have a structure without
    // clashing.
    for (const auto* day : {"1", "2"}) {
      exec(
          "INSERT INTO routine_days (id, routine_id, day_name, \"order\", weekday, synced_at) "
          "VALUES ('" +
          routineId + "-d" + day + "', '" + routineId + "', 'Day " + day + "', " + day +
          ", NULL, 1)");
    }
    // The day names here must match the id endings written by the loop above, as they are joined
    // into routine_day_id.
    for (const auto& [exercise, day] : std::vector<std::pair<std::string, std::string>>{
             {"e1", "d1"}, {"e2", "d1"}, {"e3", "d2"}}) {
      const auto id = routineId + "-" + exercise;
      exec(
          "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", synced_at) "
          "VALUES ('" +
          id + "', '" + routineId + "-" + day + "', 'Squat', 2, '8', 0, 1)");
      for (const auto* set : {"1", "2"}) {
        exec("INSERT INTO exercise_sets (id, exercise_id, set_number, reps, synced_at) VALUES ('" +
             id + "-s" + set + "', '" + id + "', " + set + ", '8', 1)");
      }
    }
  }

  // Days, exercises and sets of the client's live routines.
  std::vector<std::int64_t> structureOf(const std::string& clientId) {
    // Each query is nested in the next, from routines down to sets, so one client id selects the
    // whole tree. A full copy of what addStructure() builds gives {1, 2, 3, 6}, the last being
    // three exercises times two sets.
    const std::string routinesOf =
        "SELECT id FROM routines WHERE client_id = '" + clientId + "' AND deleted_at IS NULL";
    const std::string daysOf =
        "SELECT id FROM routine_days WHERE routine_id IN (" + routinesOf + ")";
    const std::string exercisesOf =
        "SELECT id FROM exercises WHERE routine_day_id IN (" + daysOf + ")";
    return {count(routinesOf), count(daysOf), count(exercisesOf),
            count("SELECT id FROM exercise_sets WHERE exercise_id IN (" + exercisesOf + ")")};
  }

  // Gives one string per routine, with the cell texts run together: name, client and status make
  // "LegsAnaActive". The action buttons add nothing, as they have only icons. Call it only while
  // the table is shown, because erasing the header from an empty list is undefined.
  std::vector<std::string> rowTexts() {
    std::vector<std::string> texts;
    for (const auto* row : screen_->queryAllByRole("row"))
      texts.push_back(row->textContent());
    texts.erase(texts.begin());  // the header
    return texts;
  }

  // Null when no dialog is open. It finds the assign dialog and the delete confirmation alike, as
  // both have this role.
  const Node* dialog() { return screen_->queryByRole("dialog"); }
};

TEST_F(RoutinesScreenTest, TheListFiltersByStatusWhileTheCountStaysTheTotal) {
  addClient("r1", "active", "Ana", "ana@x.test");
  // The last argument falls by ten from one routine to the next, and the rows are expected in that
  // order, latest first.
  addRoutine("t1", "Full body", "", true, kStart - 10);  // an active template
  addRoutine("a1", "Legs", "c-r1", true, kStart - 20);
  addRoutine("i1", "Arms", "c-r1", false, kStart - 30);
  addRoutine("o1", "Old", "c-gone", false, kStart - 40);  // its client was removed
  auto& screen = openRoutines();
  EXPECT_EQ(screen.getByTestId("routines-count").textContent(), "4 routines");
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Full bodyTemplateActive", "LegsAnaActive",
                                                  "ArmsAnaInactive", "OldUnknown clientInactive"}));
  // The filters overlap: the active template appears under both Active and Templates. All comes
  // last, to show that the rows hidden before come back.
  const struct {
    const char* button;
    std::vector<std::string> names;
  } filters[] = {{"Active", {"Full body", "Legs"}},
                 {"Templates", {"Full body"}},
                 {"Inactive", {"Arms", "Old"}},
                 {"All", {"Full body", "Legs", "Arms", "Old"}}};
  for (const auto& filter : filters) {
    SCOPED_TRACE(filter.button);
    screen.click(screen.getByRole("button", filter.button));
    const auto rows = rowTexts();
    ASSERT_EQ(rows.size(), filter.names.size());
    // rfind with position 0 matches only at the start, so this tests that the row begins with the
    // name, whatever client and status follow.
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(rows[i].rfind(filter.names[i], 0), 0u) << rows[i];
    EXPECT_EQ(screen.getByTestId("routines-count").textContent(), "4 routines");
  }

  // This button is the column header, which sorts. The two active routines, Full body and Legs,
  // then come before the inactive ones.
  screen.click(screen.getByRole("button", "Status"));  // by status: active first
  EXPECT_EQ(rowTexts()[1].rfind("Legs", 0), 0u);
  // Index 1 is the first routine here, because the header row is still in this list; rowTexts()
  // has dropped it, so its index 1 above is the second routine. The click therefore opens t1.
  screen.click(*screen.queryAllByRole("row")[1]);
  screen.click(screen.getByRole("button", "New Routine"));
  EXPECT_EQ(navigated_, (std::vector<std::string>{"/routines/t1", "/routines/new"}));
}

// Covers two different empty views: no routines at all, and one routine that the filter hides.
TEST_F(RoutinesScreenTest, ARoutineWithoutMatchesOrWithoutAnyOffersTheWayOn) {
  auto& screen = openRoutines();
  EXPECT_NE(screen.queryByText("No routines yet"), nullptr);
  EXPECT_EQ(screen.getByTestId("routines-count").textContent(), "0 routines");

  addClient("r1", "active", "Ana", "ana@x.test");
  addRoutine("i1", "Arms", "c-r1", false);
  // Opening again builds a new screen, whose first load sees the row just added. The checks after
  // it go through screen_ instead of the earlier reference.
  openRoutines();
  screen_->click(screen_->getByRole("button", "Templates"));
  EXPECT_NE(screen_->queryByText("No routines match"), nullptr);
  screen_->click(screen_->getByRole("button", "Clear filter"));
  EXPECT_EQ(rowTexts().size(), 1u);
}

TEST_F(RoutinesScreenTest, AFailedLoadWithNoRoutinesOffersTryAgain) {
  // With the table gone the load fails and the list stays empty, which is the case that shows the
  // error view instead of "No routines yet".
  exec("ALTER TABLE routines RENAME TO routines_away");
  auto& screen = openRoutines();
  EXPECT_NE(screen.queryByText("We could not load your routines."), nullptr);
  exec("ALTER TABLE routines_away RENAME TO routines");
  // Added only after the failed load, so the row can appear only if Try Again really loads anew.
  addRoutine("t1", "Full body", "", false);
  screen.click(screen.getByRole("button", "Try Again"));
  settle();
  EXPECT_EQ(rowTexts().size(), 1u);
}

// The template goes itself to the first client and as copies to the others;
// the second copy fails half-way and leaves nothing behind.
TEST_F(RoutinesScreenTest, AssigningToThreeWhereOneFailsGivesTheOtherTwoCompleteRoutines) {
  addClient("r1", "active", "Ana", "ana@x.test");
  addClient("r2", "active", "Bea", "bea@x.test");
  addClient("r3", "active", "Cy", "cy@x.test");
  addRoutine("t1", "Full body", "", false);
  addStructure("t1");
  // The trigger climbs from the new set through its exercise and day to the routine's client. It
  // can match only when those rows are already written, so the copy for Bea breaks off with its
  // routine, a day and an exercise in place, and the zeros checked below show that they were
  // undone.
  exec(
      "CREATE TRIGGER refuse_bea BEFORE INSERT ON exercise_sets WHEN (SELECT r.client_id FROM "
      "exercises e JOIN routine_days d ON d.id = e.routine_day_id JOIN routines r ON r.id = "
      "d.routine_id WHERE e.id = NEW.exercise_id) = 'c-r2' BEGIN SELECT RAISE(ABORT, 'disk "
      "full'); END");
  auto& screen = openRoutines();
  screen.click(screen.getByRole("button", "Assign to client"));
  ASSERT_NE(dialog(), nullptr);
  // With nobody ticked the button counts 0 and is disabled.
  EXPECT_EQ(screen.getByRole("button", "Assign to 0").attribute("disabled") != nullptr, true);
  screen.click(screen.getByRole("button", "Select all"));
  EXPECT_EQ(screen.getByTestId("assign-selected").textContent(), "3 selected");
  screen.click(screen.getByRole("button", "Assign to 3"));
  settle();

  EXPECT_NE(toasts().find("Assigned to 2 of 3. Couldn't assign to: Bea."), std::string::npos)
      << toasts();
  EXPECT_EQ(dialog(), nullptr);
  // One routine, two days, three exercises and six sets: Ana and Cy each have the full structure,
  // while Bea between them has nothing.
  EXPECT_EQ(structureOf("c-r1"), (std::vector<std::int64_t>{1, 2, 3, 6}));
  EXPECT_EQ(structureOf("c-r2"), (std::vector<std::int64_t>{0, 0, 0, 0}));
  EXPECT_EQ(structureOf("c-r3"), (std::vector<std::int64_t>{1, 2, 3, 6}));
  // No template is left, because t1 itself went to Ana and was not copied for her.
  EXPECT_EQ(count("SELECT id FROM routines WHERE client_id IS NULL"), 0);
  // One active routine each for Ana and Cy.
  EXPECT_EQ(count("SELECT id FROM routines WHERE is_active = 1"), 2);
  EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Full bodyCyActive", "Full bodyAnaActive"}));

  // The trainer can open the dialog again for the one left out.
  screen.click(*screen.queryAllByRole("button", "Copy to client…").at(0));
  EXPECT_EQ(screen.getByTestId("assign-selected").textContent(), "0 selected");
}

TEST_F(RoutinesScreenTest, TheSelectionKeepsListOrderAndCancelForgetsIt) {
  addClient("r1", "active", "Ana", "ana@x.test");
  addClient("r2", "active", "Bea", "bea@x.test");
  addClient("r3", "active", "Cy", "cy@x.test");
  addClient("r4", "pending", "Di", "di@x.test");  // not offered
  addRoutine("t1", "Full body", "", false);
  auto& screen = openRoutines();
  screen.click(screen.getByRole("button", "Assign to client"));
  EXPECT_EQ(screen.queryByRole("checkbox", "Di"), nullptr);
  // Ticked and then cancelled, so that the count of 0 after reopening shows that the selection was
  // dropped.
  screen.setChecked(screen.getByRole("checkbox", "Bea"), true);
  screen.click(screen.getByRole("button", "Cancel"));
  EXPECT_EQ(dialog(), nullptr);
  screen.click(screen.getByRole("button", "Assign to client"));
  EXPECT_EQ(screen.getByTestId("assign-selected").textContent(), "0 selected");

  // Ticking Cy before Ana still gives the template itself to Ana, first in the list.
  screen.setChecked(screen.getByRole("checkbox", "Cy"), true);
  screen.setChecked(screen.getByRole("checkbox", "Ana"), true);
  screen.click(screen.getByRole("button", "Assign to 2"));
  settle();
  EXPECT_NE(toasts().find("Assigned to 2 people."), std::string::npos) << toasts();
  // The id tells the original from a copy: t1 keeps its id when it goes to Ana, while Cy's routine
  // has a new one.
  EXPECT_EQ(count("SELECT id FROM routines WHERE id = 't1' AND client_id = 'c-r1'"), 1);
  EXPECT_EQ(count("SELECT id FROM routines WHERE id <> 't1' AND client_id = 'c-r3'"), 1);
}

// Activation switches a client's other routines off only when the relation carries a gym.
TEST_F(RoutinesScreenTest, ActivatingReplacesTheActiveRoutineOnlyForGymClients) {
  // The last argument is the gym. Only Ana has one, so the two clients differ in just the thing
  // that decides the replacement.
  addClient("r1", "active", "Ana", "ana@x.test", "gym-1");
  addClient("r2", "active", "Bea", "bea@x.test");
  addRoutine("a1", "Ana old", "c-r1", true);
  addRoutine("b1", "Bea old", "c-r2", true);
  addRoutine("t1", "Full body", "", false, kStart);
  auto& screen = openRoutines();
  screen.click(screen.getById("rt-assign-t1"));
  screen.click(screen.getByRole("button", "Select all"));
  screen.click(screen.getByRole("button", "Assign to 2"));
  settle();
  // Ana's old routine is switched off and Bea's stays on, so Bea ends with two active routines.
  // The new one is active for both, which makes the 2 in the last check.
  EXPECT_EQ(count("SELECT id FROM routines WHERE id = 'a1' AND is_active = 0"), 1);
  EXPECT_EQ(count("SELECT id FROM routines WHERE id = 'b1' AND is_active = 1"), 1);
  EXPECT_EQ(count("SELECT id FROM routines WHERE is_active = 1 AND name = 'Full body'"), 2);
}

TEST_F(RoutinesScreenTest, AFailedActivationIsReportedButTheDialogCloses) {
  addClient("r1", "active", "Ana", "ana@x.test");
  addRoutine("t1", "Full body", "", false);
  // Refuses only an update that switches a routine on. Giving t1 to Ana still goes through, and
  // just the activation fails.
  exec(
      "CREATE TRIGGER refuse_active BEFORE UPDATE OF is_active ON routines WHEN NEW.is_active = 1 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto& screen = openRoutines();
  screen.click(screen.getByRole("button", "Assign to client"));
  screen.setChecked(screen.getByRole("checkbox", "Ana"), true);
  screen.click(screen.getByRole("button", "Assign to 1"));
  settle();
  EXPECT_NE(toasts().find("Assigned, but couldn't make it the active routine for: Ana."),
            std::string::npos)
      << toasts();
  EXPECT_EQ(dialog(), nullptr);
  // The assignment stays in place although the activation was refused.
  EXPECT_EQ(count("SELECT id FROM routines WHERE id = 't1' AND client_id = 'c-r1'"), 1);
}

TEST_F(RoutinesScreenTest, WhenNobodyGetsTheRoutineTheDialogStaysOpen) {
  addClient("r1", "active", "Ana", "ana@x.test");
  addClient("r2", "active", "", "");  // no profile: named by its id
  addRoutine("a1", "Legs", "c-r1", false);
  // Refuses each new routine from here on, so it has to come after addRoutine(). The test copies
  // instead of assigning because a copy needs an insert, while a template given to its first
  // client is only updated.
  exec(
      "CREATE TRIGGER refuse_all BEFORE INSERT ON routines BEGIN SELECT RAISE(ABORT, 'full'); "
      "END");
  auto& screen = openRoutines();
  screen.click(screen.getByRole("button", "Copy to client…"));
  EXPECT_EQ(screen.getByRole("dialog").textContent().find("Copy to client…") != std::string::npos,
            true);
  screen.setChecked(screen.getByRole("checkbox", "c-r2"), true);
  screen.click(screen.getByRole("button", "Assign to 1"));
  settle();
  EXPECT_NE(toasts().find("Couldn't assign to anyone. Try again."), std::string::npos);
  ASSERT_NE(dialog(), nullptr);
  // The button still counts one client and is enabled: the selection was kept and the busy state
  // was lifted, so the trainer can try again.
  EXPECT_EQ(screen.getByRole("button", "Assign to 1").attribute("disabled"), nullptr);
}

TEST_F(RoutinesScreenTest, CopiesKeepTheNameStayInactiveAndDuplicatesAreNumbered) {
  addClient("r1", "active", "Ana", "ana@x.test");
  addClient("r2", "active", "Bea", "bea@x.test");
  addClient("r3", "active", "Cy", "cy@x.test");
  // Active on purpose, so the copies can be seen not to take over that state.
  addRoutine("a1", "Legs", "c-r1", true);
  addStructure("a1");
  auto& screen = openRoutines();
  screen.click(screen.getByRole("button", "Copy to client…"));
  screen.setChecked(screen.getByRole("checkbox", "Bea"), true);
  screen.setChecked(screen.getByRole("checkbox", "Cy"), true);
  screen.click(screen.getByRole("button", "Assign to 2"));
  settle();
  EXPECT_EQ(structureOf("c-r2"), (std::vector<std::int64_t>{1, 2, 3, 6}));
  EXPECT_EQ(structureOf("c-r3"), (std::vector<std::int64_t>{1, 2, 3, 6}));
  // The two inactive ones are the copies for Bea and Cy. The original has the same name but stays
  // active, so it isn't counted here.
  EXPECT_EQ(count("SELECT id FROM routines WHERE name = 'Legs' AND is_active = 0"), 2);
  EXPECT_EQ(count("SELECT id FROM routines WHERE id = 'a1' AND is_active = 1"), 1);

  // Each duplicate is left to finish before the next begins, so the second finds the name "Legs
  // (copy)" taken and becomes "Legs (copy 2)".
  screen.click(screen.getById("rt-duplicate-a1"));
  settle();
  screen.click(screen.getById("rt-duplicate-a1"));
  settle();
  EXPECT_NE(toasts().find("Routine duplicated"), std::string::npos);
  // A duplicate has no client: copying a1, which belongs to Ana, gives a template.
  EXPECT_EQ(count("SELECT id FROM routines WHERE name = 'Legs (copy)' AND client_id IS NULL"), 1);
  EXPECT_EQ(count("SELECT id FROM routines WHERE name = 'Legs (copy 2)'"), 1);
  EXPECT_EQ(navigated_, std::vector<std::string>{});  // the row buttons never open the row
}

TEST_F(RoutinesScreenTest, DeletingTheRoutineAClientHasActiveAsksFirstThenLeavesHimWithout) {
  addClient("r1", "active", "Ana", "ana@x.test");
  addRoutine("a1", "Legs", "c-r1", true);
  addRoutine("i1", "Arms", "c-r1", false);
  auto& screen = openRoutines();
  screen.click(screen.getById("rt-delete-a1"));
  ASSERT_NE(screen.queryByRole("dialog", "Delete Routine"), nullptr);
  // Cancelling must leave both routines in the list.
  screen.click(screen.getByRole("button", "Cancel"));
  EXPECT_EQ(rowTexts().size(), 2u);

  screen.click(screen.getById("rt-delete-a1"));
  EXPECT_NE(screen.queryByText(
                "Are you sure you want to delete this routine? This action cannot be undone."),
            nullptr);
  // The search is limited to the dialog, since the rows have delete buttons of their own.
  screen.click(screen.within(*dialog()).getByRole("button", "Delete"));
  settle();
  EXPECT_NE(toasts().find("Routine deleted successfully"), std::string::npos);
  EXPECT_EQ(rowTexts(), std::vector<std::string>{"ArmsAnaInactive"});
  EXPECT_EQ(screen.getByTestId("routines-count").textContent(), "1 routine");
  // The server had it: the row stays as a deletion to send, and Ana has no active routine left.
  EXPECT_EQ(count("SELECT id FROM routines WHERE id = 'a1' AND deleted_at IS NOT NULL"), 1);
  // Arms, the one routine left, is inactive, so the Active filter finds nothing.
  screen.click(screen.getByRole("button", "Active"));
  EXPECT_NE(screen.queryByText("No routines match"), nullptr);
}

// Row actions come from the page with the row's id; one naming a routine the
// list does not show (filtered out, or not there at all) does nothing.
TEST_F(RoutinesScreenTest, RowActionsOnRoutinesTheListDoesNotShowAreIgnored) {
  addClient("r1", "active", "Ana", "ana@x.test");
  addRoutine("a1", "Legs", "c-r1", true);
  addRoutine("i1", "Arms", "c-r1", false);
  auto& screen = openRoutines();
  // Hides i1, which stays in the store. The loop can then try both kinds of refused id: one that
  // the filter hides and one that does not exist.
  screen.click(screen.getByRole("button", "Active"));
  ASSERT_EQ(rowTexts().size(), 1u);
  const auto before = count("SELECT COUNT(*) FROM routines");
  const auto deletedBefore = count("SELECT COUNT(*) FROM routines WHERE deleted_at IS NOT NULL");
  for (const char* action : {"rt:delete", "rt:duplicate", "rt:assign", "rt:copy"}) {
    for (const char* id : {"i1", "not-a-routine"}) {
      UiEvent event;
      event.action = action;
      event.args = {{"id", id}};
      // Sent straight to the screen, because the page shows no button for these ids and a click
      // could not produce the event.
      routed_->handleEvent(event);
      // Lets any work that was wrongly started finish, so that it would show in the checks.
      settle();
      EXPECT_EQ(dialog(), nullptr) << action << " " << id;
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines"), before);
  EXPECT_EQ(count("SELECT COUNT(*) FROM routines WHERE deleted_at IS NOT NULL"), deletedBefore);

  screen.click(screen.getById("rt-delete-a1"));
  EXPECT_NE(dialog(), nullptr) << "a listed row still asks";
}

// A pending client is not offered as a choice, so the dialog has no checkbox and its button stays
// disabled at 0.
TEST_F(RoutinesScreenTest, WithoutActiveClientsTheDialogSaysSo) {
  addClient("r1", "pending", "Ana", "ana@x.test");
  // The name contains markup, and the check below expects it on the page letter for letter, as
  // text and not as elements.
  addRoutine("t1", "<b>Full</b> body", "", false);
  auto& screen = openRoutines();
  EXPECT_NE(screen.queryByText("<b>Full</b> body"), nullptr);
  screen.click(screen.getByRole("button", "Assign to client"));
  EXPECT_NE(screen.queryByText("You have no active clients yet"), nullptr);
  EXPECT_EQ(screen.queryByRole("checkbox"), nullptr);
  EXPECT_NE(screen.getByRole("button", "Assign to 0").attribute("disabled"), nullptr);
}

}  // namespace
}  // namespace kovra::ui::screens
