// Keys typed through the X server as a quick trainer types them (25 a
// second), then a click 100 ms after the last one, with a CPU-bound process
// running beside the application: every character lands in the field it was
// typed into, and nothing in the field the click went to.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "tests/e2e/page_in_a_real_window.h"
#include "tests/support/x_keyboard.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;

constexpr int kRounds = 20;
constexpr auto kBetweenKeys = 40ms;  // 25 characters a second

// A process that keeps one core busy for as long as it lives.
class BusyCore {
 public:
  BusyCore() : pid_(fork()) {
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~BusyCore() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  BusyCore(const BusyCore&) = delete;
  BusyCore& operator=(const BusyCore&) = delete;

 private:
  pid_t pid_;
};

class TypingInARealWindow : public testing::PageInARealWindow {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app_.waitForFirstPaint());
    ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
    signInAsTheDemoTrainer();
    ASSERT_TRUE(runUntil([&] { return shows("trainer-name"); }, 60s));
    ASSERT_TRUE(waitForTheStores());
  }

  // Makes the page take `milliseconds` over every key, as a page with much to
  // redraw on a loaded machine does: keys then queue up while the pointer moves on.
  void slowDownEveryKey(int milliseconds) {
    pageValue("window.addEventListener('keydown', () => { const end = performance.now() + " +
              std::to_string(milliseconds) + "; while (performance.now() < end) {} }); 'null'");
  }

  // Types `text` into the field `field`, then clicks `clickAfter` 100 ms after
  // the last key, as a trainer moving on to the next field does.
  void typeThenClick(testing::XKeyboard& keys, const std::string& field, const std::string& text,
                     const std::string& clickAfter) {
    const auto [fieldAt, nextAt] = screenPointsOf(field, clickAfter);
    keys.clickAt(fieldAt.first, fieldAt.second);
    runFor(150ms);
    for (const char c : text) {
      keys.type(std::string_view(&c, 1));
      runFor(kBetweenKeys);
    }
    runFor(100ms - kBetweenKeys);
    keys.clickAt(nextAt.first, nextAt.second);
  }

  // kRounds times, with a busy core beside the application and a page that
  // takes 60 ms over every key: both fields emptied, `text` typed into
  // `field`, then `next` clicked. Every character stays in `field`, and the
  // click lands.
  void typeInRounds(const std::string& field, const std::string& text, const std::string& next) {
    testing::XKeyboard keys;
    const BusyCore busy;
    slowDownEveryKey(60);
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      fill(field, "");
      fill(next, "");
      runFor(100ms);
      typeThenClick(keys, field, text, next);
      // The click acts once the page has worked through the keys before it.
      runUntil([&] { return focusedId() == next; }, 5s);
      runFor(100ms);
      EXPECT_EQ(valueShown(field), text);
      EXPECT_EQ(valueShown(next), "");
      EXPECT_EQ(focusedId(), next) << "the click went elsewhere";
    }
  }

  // The builder on a long routine (8 days, 60 exercises of 4 sets, stored as
  // the sync would store it) with every card of the shown day open: the name
  // of its first exercise and the weight cell of that exercise's second set.
  std::pair<std::string, std::string> builderFields() {
    constexpr int kDays = 8;
    constexpr int kExercises = 60;
    const std::string trainer = view_->auth().profile()->id;
    std::string days =
        "INSERT INTO routine_days (id, routine_id, day_name, weekday, \"order\", synced_at) "
        "VALUES ";
    for (int day = 0; day < kDays; ++day) {
      days += std::string(day ? ", " : "") + "('td-" + std::to_string(day) +
              "', 'r-typing', 'Day " + std::to_string(day + 1) + "', " +
              (day < 7 ? std::to_string(day) : "NULL") + ", " + std::to_string(day) +
              ", 1700000000)";
    }
    std::string exercises =
        "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", synced_at) "
        "VALUES ";
    std::string sets =
        "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, target_rpe, rest_seconds, "
        "set_type, synced_at) VALUES ";
    for (int exercise = 0; exercise < kExercises; ++exercise) {
      const std::string id = "te-" + std::to_string(exercise);
      exercises += std::string(exercise ? ", " : "") + "('" + id + "', 'td-" +
                   std::to_string(exercise % kDays) + "', 'Lift " + std::to_string(exercise) +
                   "', 4, '8', " + std::to_string(exercise / kDays) + ", 1700000000)";
      for (int set = 0; set < 4; ++set) {
        sets += std::string(exercise || set ? ", " : "") + "('ts-" + std::to_string(exercise) +
                "-" + std::to_string(set) + "', '" + id + "', " + std::to_string(set + 1) +
                ", '8', 8, 120, 'working', 1700000000)";
      }
    }
    edit(
        "INSERT INTO routines (id, trainer_id, name, is_active, progression_type, created_at, "
        "updated_at, synced_at, pending_sync) VALUES ('r-typing', '" +
        trainer + "', 'Eight days', 0, 'strength', 1700000000, 1700000000, 1700000000, 0)");
    edit(days);
    edit(exercises);
    edit(sets);
    window().navigate("/routines/r-typing");
    EXPECT_TRUE(runUntil([&] { return byId("rb-ex-te-0") != nullptr; }, 30s));
    runFor(1s);
    for (int exercise = 0; exercise < kExercises; exercise += kDays) {
      const std::string toggle = "rb-ex-te-" + std::to_string(exercise) + "-toggle";
      if (attributeOf(toggle, "aria-expanded") == "false")
        click(toggle);
    }
    EXPECT_TRUE(runUntil([&] { return byId("rb-set-ts-56-0-weight") != nullptr; }, 30s));
    runFor(1s);
    return {"rb-ex-te-0-name", "rb-set-ts-0-1-weight"};
  }
};

TEST_F(TypingInARealWindow, AnExerciseNameTypedQuicklyStaysWholeWhenTheNextClickComesSoon) {
  const auto [name, weight] = builderFields();
  ASSERT_NE(byId(weight), nullptr) << "the builder did not open the first exercise";
  typeInRounds(name, "Bench Press Flat", weight);
}

TEST_F(TypingInARealWindow, APasswordTypedQuicklyStaysWholeWhenTheNextClickComesSoon) {
  window().navigate("/settings");
  ASSERT_TRUE(runUntil([&] { return !idsShown("settings-current-password-", "").empty(); }, 20s));
  runFor(500ms);
  const std::string current = idsShown("settings-current-password-", "").front();
  const std::string next = idsShown("settings-new-password-", "").front();
  typeInRounds(current, "Correct Horse Battery", next);
  // Shown as text, the password keeps its eye and gets no clear button over it.
  click(current + "-toggle");
  ASSERT_TRUE(runUntil([&] { return attributeOf(current, "type") == "text"; }, 20s));
  EXPECT_EQ(byId(current + "-clear"), nullptr);
  runFor(500ms);
  screenshotsInBothThemes("settings-password-shown");
}

}  // namespace
}  // namespace kovra
