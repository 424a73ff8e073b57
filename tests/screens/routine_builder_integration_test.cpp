// The routine builder against the local backend instance of this test run: a
// fresh trainer writes a routine with three days in the builder, saves it
// (create, sync, structure), and the server holds it day by day and set by
// set; offline, the same save is refused and nothing is written.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>

#include "backend/http/soup_transport.h"
#include "base/async/detached.h"
#include "base/async/worker_pool.h"
#include "local-backend/tests/test_backend.h"
#include "tests/screens/new_trainer_window.h"
#include "ui/app/application_view.h"
#include "ui/screens/routine_builder/routine_builder_screen.h"
#include "ui/session/native_session_platform.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"
#include "ui/view/interface_registry.h"

namespace kovra::ui::screens {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace lb = localbackend::testing;

// Writes a routine through the builder's own fields, saves it and compares the server's rows with
// the builder's state. The helpers work on the current screen and the selected day: addDay first,
// then addExercise, which reads the new ids from the working copy to find its fields. After the
// save the builder is opened again by the routine's id, so the comparison is with data loaded back
// and not with what was typed. Events pass through the host, which sends them to the shortcuts,
// the toaster or the builder.
class RoutineBuilderAgainstTheBackend : public NewTrainerWindow {
 protected:
  RoutineBuilderAgainstTheBackend() : NewTrainerWindow("builder-trainer", "Builder Trainer") {}

  // An empty id opens a new routine, any other id the stored one. The returned reference holds
  // only until the next call, which replaces the screen.
  testing::Screen& openBuilder(const std::string& routineId = "") {
    auto& services = view_->services();
    RoutedScreenContext context{.common = {.texts = services.translator(),
                                           .auth = view_->auth(),
                                           .backend = services.backend(),
                                           .toaster = view_->toaster(),
                                           .navigate = [](const std::string&) {},
                                           .invalidate = [] {}},
                                .window = *window_,
                                .stores = view_->stores(),
                                .sync = services.sync(),
                                .connectivity = services.connectivity(),
                                .windows = *windows_,
                                .params = {},
                                .query = {}};
    if (!routineId.empty())
      context.params["routineId"] = routineId;
    builder_ = std::make_unique<RoutineBuilderScreen>(std::move(context));
    host_ = std::make_unique<testing::FunctionView>(
        [this] {
          // The attribute turns key presses on the window into events with the action "shortcut",
          // which the handler below passes on. Without it the Ctrl+S of the test would reach
          // nothing.
          return h("div", {{"id", "host"}, {"data-on-window-keydown", "shortcut"}},
                   {builder_->render(), view_->toaster().render(view_->services().translator())});
        },
        [this](const UiEvent& event) {
          // Shortcuts are taken out first; of the remaining events the builder gets those the
          // toaster does not handle.
          if (event.action == "shortcut") {
            components::dispatchShortcut(builder_->shortcuts(), event,
                                         components::currentShortcutPlatform());
          } else if (!view_->toaster().handleEvent(event)) {
            builder_->handleEvent(event);
          }
        });
    screen_ = std::make_unique<testing::Screen>(*host_);
    return *screen_;
  }

  bool toastShown(const std::string& text) {
    // Searches only the toast area, so the same words elsewhere in the builder do not count.
    // Without that area the answer is false.
    const Node* toasts = screen_->tree().findById("toasts");
    return toasts && toasts->textContent().find(text) != std::string::npos;
  }

  // The name may be empty, and the weekday is the value of the option, such as "1".
  void addDay(const std::string& name, const std::string& weekday) {
    auto& screen = *screen_;
    screen.click(screen.getById("rb-add-day-plus"));
    screen.fill(screen.getByLabel("Day Name"), name);
    screen.selectOption(screen.getByLabel("Weekday (optional)"), weekday);
    screen.click(screen.getByRole("button", "Save"));
  }

  // Adds an exercise to the selected day: a warm-up of `warmupReps`, then
  // working sets as added, the last one a drop set with the rest given.
  void addExercise(const std::string& name, const std::string& warmupReps,
                   const std::string& lastRest) {
    auto& screen = *screen_;
    screen.click(screen.getByRole("button", "Add Exercise"));
    // The new exercise is the last one of the selected day, so the day must have been added
    // before.
    const auto& day = builder_->workingCopy().days[builder_->selectedDay()];
    // A copy, because the edits below change the working copy while the ids are still needed. A
    // new exercise has to come with at least three sets, as indices 0 to 2 are used.
    const auto exercise = day.exercises.back();
    screen.fill(screen.getById("rb-ex-" + exercise.id + "-name"), name);
    screen.selectOption(screen.getById("rb-set-" + exercise.sets[0].id + "-type"), "warmup");
    screen.fill(screen.getById("rb-set-" + exercise.sets[0].id + "-reps"), warmupReps);
    // Clears the effort value, so the warm-up is stored without one; the server check expects "-"
    // there.
    screen.selectOption(screen.getById("rb-set-" + exercise.sets[0].id + "-rpe"), "");
    // The spaces are meant to be trimmed: the server has to hold "60 kg".
    screen.fill(screen.getById("rb-set-" + exercise.sets[1].id + "-weight"), " 60 kg ");
    screen.selectOption(screen.getById("rb-set-" + exercise.sets[2].id + "-type"), "dropset");
    screen.fill(screen.getById("rb-set-" + exercise.sets[2].id + "-rest"), lastRest);
  }

  localbackend::PgResult serverRows(const std::string& sql, const std::string& id) {
    return lb::adminSql(sql, {id});
  }

  std::unique_ptr<RoutineBuilderScreen> builder_;
  std::unique_ptr<testing::FunctionView> host_;
  std::unique_ptr<testing::Screen> screen_;
};

TEST_F(RoutineBuilderAgainstTheBackend, ARoutineSavedInTheBuilderIsOnTheServerDayByDaySetBySet) {
  auto& screen = openBuilder();
  // The outer spaces must go, while the tags must be stored as plain characters.
  screen.fill(screen.getByLabel("Routine Name"), " Three <b>Day</b> Split ");
  addDay("Push", "1");
  addExercise("Bench Press", "12", "120");
  // Repetitions may be words, but a rest of "90.5" is not taken and ends up as none.
  addExercise("Dips", "AMRAP", "90.5");
  // A day without a name is saved as "day-2", after its place in the routine.
  addDay("", "3");
  addExercise("Row", "15", "");
  addExercise("Pull-up", "6-8", "60");
  addDay("Legs", "5");
  addExercise("Squat", "10", "180");
  addExercise("Lunge", "12", "75");

  // Offline the save is refused before anything is written.
  view_->services().connectivity().setOnline(false);
  // Saves by keyboard here and by button below, so both ways are used. The refusal is there at
  // once, without running the loop.
  screen.press("s", {.ctrl = true});
  EXPECT_TRUE(toastShown("Per-set programming needs a connection. Reconnect and save again."));
  EXPECT_EQ(
      lb::adminSql("SELECT 1 FROM public.routines WHERE trainer_id = $1", {trainerId_}).rowCount(),
      0);
  view_->services().connectivity().setOnline(true);

  screen.click(screen.getByRole("button", "Save Routine"));
  // Waits for the end of the save, whether it worked or not; the toast then tells which.
  ASSERT_TRUE(runUntil([this] { return !builder_->isSaving(); }, 60s));
  ASSERT_TRUE(toastShown("Routine created successfully"));
  EXPECT_FALSE(builder_->hasUnsavedWork());

  // The routine is found by its trainer, because the test does not know the id yet. The trainer is
  // new, so there can be only this one.
  const auto routine = lb::adminSql(
      "SELECT id, name, client_id IS NULL, progression_type FROM public.routines WHERE "
      "trainer_id = $1",
      {trainerId_});
  ASSERT_EQ(routine.rowCount(), 1);
  const std::string routineId(routine.value(0, 0));
  EXPECT_EQ(routine.value(0, 1), "Three <b>Day</b> Split");
  // PostgreSQL writes true as "t": the routine was saved without a client.
  EXPECT_EQ(routine.value(0, 2), "t");
  EXPECT_EQ(routine.value(0, 3), "hypertrophy");

  // The weekday is text, since the query casts it to text for the comparison.
  struct ExpectedDay {
    std::string dayName;
    std::string weekday;
    std::vector<std::string> exercises;
  };
  const std::vector<ExpectedDay> days = {{"Push", "1", {"Bench Press", "Dips"}},
                                         {"day-2", "3", {"Row", "Pull-up"}},
                                         {"Legs", "5", {"Squat", "Lunge"}}};
  // The column name is quoted because ORDER is a reserved word in SQL.
  const auto serverDays = serverRows(
      "SELECT id, day_name, weekday::text FROM public.routine_days WHERE routine_id = $1 "
      "ORDER BY \"order\"",
      routineId);
  ASSERT_EQ(serverDays.rowCount(), 3);
  // Reopened, the builder shows what the server holds.
  openBuilder(routineId);
  // The days are loaded after the screen opens, so the working copy is read only once all three
  // are there.
  ASSERT_TRUE(runUntil([this] { return builder_->workingCopy().days.size() == 3; }, 30s));
  const auto& copy = builder_->workingCopy();
  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE(days[d].dayName);
    EXPECT_EQ(serverDays.value(d, 1), days[d].dayName);
    EXPECT_EQ(serverDays.value(d, 2), days[d].weekday);
    const auto exercises = serverRows(
        "SELECT id, name FROM public.exercises WHERE routine_day_id = $1 ORDER BY \"order\"",
        std::string(serverDays.value(d, 0)));
    // Stops here if the count is wrong, because the loop below reads rows 0 and 1.
    ASSERT_EQ(exercises.rowCount(), 2);
    for (int e = 0; e < 2; ++e) {
      EXPECT_EQ(exercises.value(e, 1), days[d].exercises[e]);
      // Missing values come back as "-", the same sign the checks below use for an empty field or
      // an absent number, so both sides can be compared as text.
      const auto sets = serverRows(
          "SELECT set_number::text, reps, coalesce(target_weight, '-'), "
          "coalesce(target_rpe::text, '-'), coalesce(rest_seconds::text, '-'), set_type FROM "
          "public.exercise_sets WHERE exercise_id = $1 ORDER BY set_number",
          std::string(exercises.value(e, 0)));
      // The builder's copy, rebuilt from the saved rows, shows the same sets.
      const auto& shown = copy.days[d].exercises[e].sets;
      ASSERT_EQ(sets.rowCount(), 3);
      ASSERT_EQ(shown.size(), 3u);
      for (int s = 0; s < 3; ++s) {
        // Set numbers on the server start at 1, while the builder's list starts at 0.
        EXPECT_EQ(sets.value(s, 0), std::to_string(s + 1));
        EXPECT_EQ(sets.value(s, 1), shown[s].reps_text);
        EXPECT_EQ(sets.value(s, 2), shown[s].target_weight.empty() ? "-" : shown[s].target_weight);
        EXPECT_EQ(sets.value(s, 3),
                  shown[s].target_rpe ? std::to_string(*shown[s].target_rpe) : "-");
        EXPECT_EQ(sets.value(s, 4), shown[s].rest_seconds.empty() ? "-" : shown[s].rest_seconds);
        EXPECT_EQ(sets.value(s, 5), routines::setTypeName(shown[s].set_type));
      }
      // Fixed values besides the comparison above, which would also hold if the server and the
      // builder agreed on something wrong.
      EXPECT_EQ(sets.value(0, 5), "warmup");
      EXPECT_EQ(sets.value(0, 3), "-");
      EXPECT_EQ(sets.value(1, 2), "60 kg");
      EXPECT_EQ(sets.value(2, 5), "dropset");
    }
  }
  // "90.5" is no rest; an empty rest is none; "120" is 120.
  const auto rests = lb::adminSql(
      "SELECT e.name, coalesce(s.rest_seconds::text, '-') FROM public.exercise_sets s JOIN "
      "public.exercises e ON e.id = s.exercise_id JOIN public.routine_days d ON d.id = "
      "e.routine_day_id WHERE d.routine_id = $1 AND s.set_number = 3 ORDER BY e.name",
      {routineId});
  // Three days with two exercises each give six rows, one for each third set, the drop set whose
  // rest was typed in.
  ASSERT_EQ(rests.rowCount(), 6);
  EXPECT_EQ(rests.value(0, 0), "Bench Press");
  EXPECT_EQ(rests.value(0, 1), "120");
  EXPECT_EQ(rests.value(1, 0), "Dips");
  EXPECT_EQ(rests.value(1, 1), "-");
  // Sorted by name the rows are Bench Press, Dips, Lunge, Pull-up, Row and Squat, so Row stands at
  // index 4.
  EXPECT_EQ(rests.value(4, 0), "Row");
  EXPECT_EQ(rests.value(4, 1), "-");
}

}  // namespace
}  // namespace kovra::ui::screens
