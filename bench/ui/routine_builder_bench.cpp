// The routine builder in a real webview, signed in over a scripted backend,
// on an 8-day routine of 60 exercises with every card of the shown day open:
// a keystroke in a set cell (nothing crosses the bridge) and in an exercise's
// name (the page shows it in the card's title at once, and the card's patch
// follows: both frames are timed), and adding an exercise, each from the page event to
// the frame that shows it; and the interface's own time from event to HTML.
// Prints medians and 95th percentiles. A process holds one webview context,
// so this runs apart from the other webview benchmarks.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/async/block_on.h"
#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "bench/ui/frame_timing.h"
#include "bench/ui/scripted_trainer_window.h"
#include "tests/support/real_window_app.h"
#include "ui/view/page_protocol.h"

namespace {

using namespace std::chrono_literals;
using kovra::async::testing::runFor;
using kovra::async::testing::runUntil;
using nlohmann::json;

constexpr int kDays = 8;
constexpr int kExercises = 60;
constexpr int kSetsPerExercise = 4;
constexpr int kRuns = 40;

std::string exerciseId(int exercise) {
  return "e-" + std::to_string(exercise);
}

std::string setId(int exercise, int set) {
  return "s-" + std::to_string(exercise) + "-" + std::to_string(set);
}

// The routine "r-bench", one statement per table.
std::vector<std::string> routineRows() {
  std::string days =
      "INSERT INTO routine_days (id, routine_id, day_name, weekday, \"order\", "
      "synced_at) VALUES ";
  for (int day = 0; day < kDays; ++day) {
    days += std::string(day ? ", " : "") + "('d-" + std::to_string(day) + "', 'r-bench', 'Day " +
            std::to_string(day + 1) + "', " + (day < 7 ? std::to_string(day) : "NULL") + ", " +
            std::to_string(day) + ", 1700000000)";
  }
  std::string exercises =
      "INSERT INTO exercises (id, routine_day_id, name, sets, reps, "
      "\"order\", synced_at) VALUES ";
  std::string sets =
      "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, target_rpe, "
      "rest_seconds, set_type, synced_at) VALUES ";
  for (int exercise = 0; exercise < kExercises; ++exercise) {
    const int day = exercise % kDays;
    exercises += std::string(exercise ? ", " : "") + "('" + exerciseId(exercise) + "', 'd-" +
                 std::to_string(day) + "', 'Lift " + std::to_string(exercise) + "', " +
                 std::to_string(kSetsPerExercise) + ", '8', " + std::to_string(exercise / kDays) +
                 ", 1700000000)";
    for (int set = 0; set < kSetsPerExercise; ++set) {
      sets += std::string(exercise || set ? ", " : "") + "('" + setId(exercise, set) + "', '" +
              exerciseId(exercise) + "', " + std::to_string(set + 1) + ", '8', 8, 120, '" +
              (set == 0 ? "warmup" : "working") + "', 1700000000)";
    }
  }
  return {
      "INSERT INTO routines (id, trainer_id, name, is_active, progression_type, created_at, "
      "updated_at, synced_at, pending_sync) VALUES ('r-bench', 'u-1', 'Eight days', 0, "
      "'strength', 1700000000, 1700000000, 1700000000, 0)",
      days, exercises, sets};
}

struct Figures {
  std::vector<double> setCellFrames;
  std::vector<double> nameFrames;
  std::vector<double> nameRoundTripFrames;
  std::vector<double> cardRepaintFrames;
  std::vector<double> addFrames;
  std::vector<double> setCellEventToHtml;
};

std::nullopt_t failed(const char* step) {
  std::fprintf(stderr, "ui: the builder benchmark stopped at %s\n", step);
  return std::nullopt;
}

std::optional<Figures> measure() {
  kovra::bench::ScriptedTrainerWindow* reports = nullptr;
  kovra::testing::RealWindowApp app([&](kovra::ui::Interface& window) {
    auto made = std::make_unique<kovra::bench::ScriptedTrainerWindow>(window);
    reports = made.get();
    return made;
  });
  if (!app.waitForFirstPaint())
    return failed("the first paint");
  kovra::ui::ApplicationView* view = &reports->app();
  kovra::ui::Interface& window = *app.mainInterface();
  if (!runUntil(
          [&] {
            const auto state = view->services().sync().engine().getState();
            return view->auth().profile().has_value() && state.lastSyncAt && !state.isSyncing;
          },
          60s))
    return failed("signing in");
  bool stored = false;
  auto store = [](kovra::ui::ApplicationView& view, bool& done) -> kovra::async::Task<void> {
    for (const auto& sql : routineRows())
      co_await view.services().database().execute(sql);
    done = true;
  };
  kovra::async::spawnDetached(store(*view, stored), "[bench] store the routine");
  if (!runUntil([&] { return stored; }, 30s))
    return failed("storing the routine");

  window.navigate("/routines/r-bench");
  const std::string firstCard = "rb-ex-" + exerciseId(0);
  if (!runUntil([&] { return window.lastTree() && window.lastTree()->findById(firstCard); }, 30s))
    return failed("showing the routine");
  runFor(1s);  // the page draws it

  // Every card of the shown day open.
  for (int exercise = 0; exercise < kExercises; exercise += kDays) {
    const std::string toggle = "rb-ex-" + exerciseId(exercise) + "-toggle";
    const auto* button = window.lastTree()->findById(toggle);
    if (button && *button->attribute("aria-expanded") == "false")
      app.evaluate("document.getElementById('" + toggle + "').click()");
  }
  const int lastOfTheDay = (kExercises - 1) / kDays * kDays;
  const std::string lastReps = "rb-set-" + setId(lastOfTheDay, 0) + "-reps";
  if (!runUntil([&] { return window.lastTree()->findById(lastReps) != nullptr; }, 30s))
    return failed("opening the cards");
  runFor(1s);
  auto timed = [&](const std::string& watched, const std::string& act) -> std::optional<double> {
    reports->report = nullptr;
    app.evaluate(kovra::bench::timeToFrameScript(watched, act));
    if (!runUntil([&] { return reports->report.is_object(); }, 30s))
      return failed("the page's report");
    return reports->report.value("frame", 0.0);
  };

  Figures figures;
  const std::string reps = "rb-set-" + setId(0, 1) + "-reps";
  // A digit typed and taken back, over and over; the first key also focuses
  // the cell and is not counted.
  for (int run = 0; run <= kRuns; ++run) {
    const auto frame = timed(
        "", kovra::bench::keystrokeScript(reps, run % 2 == 0 ? "5" : kovra::bench::kBackspace));
    if (!frame)
      return failed("a set-cell keystroke");
    if (run > 0)
      figures.setCellFrames.push_back(*frame);
  }
  const std::string name = "rb-ex-" + exerciseId(0) + "-name";
  for (int run = 0; run <= kRuns; ++run) {
    const auto frame =
        timed("rb-ex-" + exerciseId(0),
              kovra::bench::keystrokeScript(name, run % 2 == 0 ? "a" : kovra::bench::kBackspace));
    if (!frame)
      return failed("a name keystroke");
    if (run > 0)
      figures.nameFrames.push_back(*frame);
  }
  // The same keys until the interface's own patch is drawn: only it changes
  // the toggle's label, which the page does not echo.
  for (int run = 0; run <= kRuns; ++run) {
    const auto frame =
        timed("rb-ex-" + exerciseId(0) + "-toggle",
              kovra::bench::keystrokeScript(name, run % 2 == 0 ? "a" : kovra::bench::kBackspace));
    if (!frame)
      return failed("a name keystroke's round trip");
    if (run > 0)
      figures.nameRoundTripFrames.push_back(*frame);
  }
  // What a frame costs this machine when only the exercise's card is
  // repainted: no round trip, no DOM change, no layout. A name keystroke pays
  // at least this for its frame.
  for (int run = 0; run < kRuns; ++run) {
    const auto frame =
        timed("", "document.getElementById('rb-ex-" + exerciseId(0) + "').style.background = '" +
                      std::string(run % 2 ? "#fdfdfd" : "#fbfbfb") + "'");
    if (!frame)
      return failed("a card repaint");
    figures.cardRepaintFrames.push_back(*frame);
    runFor(50ms);
  }
  // The interface's own share of a set-cell keystroke.
  for (int run = 0; run < kRuns; ++run) {
    const json event = {
        {"action", "rb:set-field"},
        {"targetId", reps},
        {"value", std::to_string(run)},
        {"args", {{"exercise", exerciseId(0)}, {"set", setId(0, 1)}, {"field", "reps"}}}};
    figures.setCellEventToHtml.push_back(kovra::bench::timeEventToHtml(window, event).milliseconds);
  }
  for (int run = 0; run < 12; ++run) {
    const auto frame =
        timed("routine-builder", "document.getElementById('rb-add-exercise').click()");
    if (!frame)
      return failed("adding an exercise");
    figures.addFrames.push_back(*frame);
  }
  return figures;
}

}  // namespace

int main() {
  const auto figures = measure();
  if (!figures) {
    std::fprintf(stderr, "ui: the routine builder did not report its frames\n");
    return 1;
  }
  kovra::bench::printTimes("ui_builder_set_cell_keystroke_to_next_frame", figures->setCellFrames);
  kovra::bench::printTimes("ui_builder_set_cell_keystroke_event_to_html",
                           figures->setCellEventToHtml);
  kovra::bench::printTimes("ui_builder_exercise_name_keystroke_to_next_frame", figures->nameFrames);
  kovra::bench::printTimes("ui_builder_exercise_name_keystroke_round_trip_to_next_frame",
                           figures->nameRoundTripFrames);
  kovra::bench::printTimes("ui_builder_card_repaint_to_next_frame", figures->cardRepaintFrames);
  kovra::bench::printTimes("ui_builder_add_exercise_to_next_frame", figures->addFrames);
  return 0;
}
