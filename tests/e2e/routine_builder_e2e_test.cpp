// The routine builder in a real window against the local backend: the demo
// trainer writes a routine through the page (days bound to weekdays, two
// exercises a day with mixed set types), saves it, and opens it in a window
// of its own, which shows the same structure.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/async/testing/run_until.h"
#include "tests/e2e/app_in_a_real_window.h"
#include "ui/testing/screen.h"
#include "ui/windows/window_functions.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;

// One exercise card as read off the tree. Each entry of setClasses is a row's whole class
// attribute, so the defaulted comparison fails on a changed set type, a changed row order or an
// extra class.
struct ShownExercise {
  std::string name;
  std::vector<std::string> setClasses;  // "rb-set rb-set--warmup", … in order
  bool operator==(const ShownExercise&) const = default;
};

// One day with its cards in the order shown. Equality goes down through the exercises to their
// sets, so comparing two vectors of days compares the whole routine.
struct ShownDay {
  std::string label;
  std::vector<ShownExercise> exercises;
  bool operator==(const ShownDay&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of ShownDay. A day prints as: Push { Push main lift [ rb-set rb-set--warmup ] }.
void PrintTo(const ShownDay& day, std::ostream* out) {
  *out << day.label << " {";
  for (const auto& exercise : day.exercises) {
    *out << " " << exercise.name << " [";
    for (const auto& set : exercise.setClasses)
      *out << " " << set;
    *out << " ]";
  }
  *out << " }";
}

// The spaces put around both strings make this a whole-word match: "rb-card" is found in "rb-card
// rb-card--expanded" but not in "rb-card__title". A node without a class attribute has no class.
bool hasClass(const ui::Node& node, const std::string& name) {
  const std::string* classes = node.attribute("class");
  return classes && (" " + *classes + " ").find(" " + name + " ") != std::string::npos;
}

// The result points into the tree under `root`, so it must not be used once that tree is gone.
std::vector<const ui::Node*> withClass(const ui::Node& root, const std::string& name) {
  return root.findAll([&](const ui::Node& node) { return !node.isText() && hasClass(node, name); });
}

// Days are recognised by their drag group, not by a class; text nodes are ruled out before an
// attribute is read.
std::vector<const ui::Node*> dayEntries(const ui::Node& root) {
  return root.findAll([](const ui::Node& node) {
    const std::string* group = node.isText() ? nullptr : node.attribute("data-drag-group");
    return group && *group == "days";
  });
}

class RoutineBuilderInARealWindow : public testing::AppInARealWindow {
 protected:
  // The structure `target` shows: each day selected in turn, each card
  // expanded, read off the window's tree as the trainer would see it.
  std::vector<ShownDay> structureShownIn(ui::Interface& target) {
    std::vector<ShownDay> days;
    ui::testing::Screen screen(target);
    // The ids are copied out first, so that no node pointer is held across the clicks below; each
    // day is then looked up afresh by id.
    std::vector<std::string> dayIds;
    for (const ui::Node* entry : dayEntries(screen.tree()))
      dayIds.push_back(*entry->attribute("id"));
    for (const auto& dayId : dayIds) {
      screen.click(screen.getById(dayId));
      runFor(200ms);
      ShownDay day{withClass(screen.getById(dayId), "rb-day__label").front()->textContent(), {}};
      // Only cards without the expanded class are listed, so one that is already open is not
      // toggled. The list is complete before the first click, which keeps the walk over the tree
      // apart from changes to it.
      std::vector<std::string> collapsed;
      for (const ui::Node* card : withClass(screen.tree(), "rb-card"))
        if (!hasClass(*card, "rb-card--expanded"))
          collapsed.push_back(*card->attribute("id") + "-toggle");
      for (const auto& toggle : collapsed) {
        screen.click(screen.getById(toggle));
        runFor(100ms);
      }
      // The cards are looked up again because the clicks above may have changed the tree. The last
      // day stays selected with its cards open, which the test's screenshots rely on.
      for (const ui::Node* card : withClass(screen.tree(), "rb-card")) {
        ShownExercise exercise{withClass(*card, "rb-card__title").front()->textContent(), {}};
        for (const ui::Node* row : withClass(*card, "rb-set"))
          exercise.setClasses.push_back(*row->attribute("class"));
        day.exercises.push_back(std::move(exercise));
      }
      days.push_back(std::move(day));
    }
    return days;
  }

  // Adds a day through the dialog and returns once the dialog has closed. `weekday` is the value
  // chosen in the field, such as "1". A failed ASSERT leaves only this helper, so the caller has
  // to check HasFatalFailure().
  void addDay(const std::string& name, const std::string& weekday) {
    click("rb-add-day-plus");
    ASSERT_TRUE(runUntil([&] { return asks("New training day"); }, 20s));
    runFor(200ms);
    fill("rb-day-name", name);
    choose("rb-day-weekday", weekday);
    runFor(200ms);
    click("rb-day-save");
    ASSERT_TRUE(runUntil([&] { return !asks("New training day"); }, 20s));
  }

  // Adds an exercise named `name` to the selected day and gives its sets
  // `setTypes` (adding rows as needed).
  void addExercise(const std::string& name, const std::vector<std::string>& setTypes) {
    // The new card's id is not known beforehand: it is the name field that is shown after the
    // click but was not in this list.
    const auto before = idsShown("rb-ex-", "-name");
    click("rb-add-exercise");
    ASSERT_TRUE(runUntil([&] { return idsShown("rb-ex-", "-name").size() > before.size(); }, 20s));
    std::string nameField;
    for (const auto& id : idsShown("rb-ex-", "-name"))
      if (std::find(before.begin(), before.end(), id) == before.end())
        nameField = id;
    // Drops the five characters of "-name": "rb-ex-7-name" gives "rb-ex-7", which is the id of the
    // card itself and the start of its button's id.
    const std::string exercisePrefix = nameField.substr(0, nameField.size() - 5);
    fill(nameField, name);
    ASSERT_NE(window().lastTree()->findById(exercisePrefix), nullptr);
    // Counts the rows afresh on each pass and only ever adds, so rows the card starts with are
    // used first.
    while (withClass(*window().lastTree()->findById(exercisePrefix), "rb-set").size() <
           setTypes.size()) {
      const auto rows = withClass(*window().lastTree()->findById(exercisePrefix), "rb-set").size();
      click(exercisePrefix + "-add-set");
      // Waits for the row to appear before the next pass counts again; otherwise a stale count
      // would lead to one click too many.
      ASSERT_TRUE(runUntil(
          [&] {
            return withClass(*window().lastTree()->findById(exercisePrefix), "rb-set").size() >
                   rows;
          },
          20s));
    }
    const auto rows = withClass(*window().lastTree()->findById(exercisePrefix), "rb-set");
    for (std::size_t i = 0; i < setTypes.size(); ++i) {
      const std::string rowId = *rows[i]->attribute("id");  // rb-set-<id>-row
      // Drops the four characters of "-row", so "rb-set-9-row" leads to the field "rb-set-9-type".
      choose(rowId.substr(0, rowId.size() - 4) + "-type", setTypes[i]);
    }
    runFor(300ms);
  }
};

TEST_F(RoutineBuilderInARealWindow, ARoutineWrittenThroughThePageIsSavedAndReopensTheSame) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  signInAsTheDemoTrainer();
  ASSERT_TRUE(runUntil([&] { return shows("trainer-name"); }, 60s));
  ASSERT_TRUE(waitForTheStores());

  window().navigate("/routines/new");
  ASSERT_TRUE(runUntil([&] { return shows("routine-builder"); }, 20s)) << window().route();
  runFor(500ms);
  fill("rb-name", "Three-day split");

  const std::vector<std::pair<std::string, std::string>> days = {
      {"Push", "1"}, {"Pull", "3"}, {"Legs", "5"}};
  for (std::size_t day = 0; day < days.size(); ++day) {
    addDay(days[day].first, days[day].second);
    // An ASSERT that fails in addDay() or addExercise() returns from the helper only; without this
    // check the test would go on with a half-written routine.
    if (HasFatalFailure())
      return;
    // No day is selected here, so this relies on the day just added being the selected one.
    addExercise(days[day].first + " main lift", {"warmup", "working", "working", "backoff"});
    addExercise(days[day].first + " accessory", {"working", "dropset"});
    if (HasFatalFailure())
      return;
  }
  // The structure before saving is the reference for both later comparisons. The checks on it make
  // sure that they do not merely compare two empty results.
  const auto written = structureShownIn(window());
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[1].exercises.size(), 2u);
  EXPECT_EQ(written[0].exercises[0].setClasses,
            (std::vector<std::string>{"rb-set rb-set--warmup", "rb-set rb-set--working",
                                      "rb-set rb-set--working", "rb-set rb-set--backoff"}));

  click("rb-save");
  ASSERT_TRUE(runUntil([&] { return window().route() != "/routines/new"; }, 60s));
  // The route after saving ends in the new id: "/routines/abc" gives "abc".
  const std::string routineId = window().route().substr(std::string("/routines/").size());
  ASSERT_TRUE(runUntil([&] { return shows("routine-builder"); }, 20s));
  // The builder was on screen before the save too, so the wait above can end at once; this pause
  // gives it time to reload.
  runFor(1500ms);
  EXPECT_EQ(structureShownIn(window()), written) << "the saved routine as the builder reloads it";
  // The last day shown with its cards open, in both themes (before another
  // window covers this one: a covered page does not paint).
  screenshotsInBothThemes("routine-builder");

  // Its own window reads it from the mirror the save wrote.
  ui::windows::openRoutineWindow(window().native(), routineId);
  const std::string label = "routine-" + routineId;
  ASSERT_TRUE(runUntil(
      [&] {
        // The window may not exist yet, or may not have rendered a tree, when this is first
        // polled. The builder alone is not enough either: three days and at least one card must be
        // there before the structure is read.
        ui::Interface* own = app_.interface(label);
        if (!own || !own->lastTree())
          return false;
        ui::testing::Screen screen(*own);
        return screen.queryByTestId("routine-builder") != nullptr &&
               dayEntries(screen.tree()).size() == 3 &&
               !withClass(screen.tree(), "rb-card").empty();
      },
      60s))
      << "the routine's own window never showed it";
  EXPECT_EQ(structureShownIn(*app_.interface(label)), written);
}

}  // namespace
}  // namespace kovra
