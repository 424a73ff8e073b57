/*
 * Runs the routine builder without a real page or server and checks its working copy, the page it
 * renders and what leaves it on saving, exporting, printing and moving away. The fixture connects
 * a signed-in trainer's window over a scripted backend, and open() then builds the builder from
 * that window's services and wraps it, with the toasts, in a host view that the test page clicks
 * and types in. Results are read back from four places: the builder itself, the requests the
 * backend recorded, the messages posted to the window, and the rows of the local database. Rows to
 * be loaded are written before open(), and backend answers are scripted before the save that needs
 * them. A step that starts background work is followed by settle() before its result is read.
 */
#include "ui/screens/routine_builder/routine_builder_screen.h"

#include <gtest/gtest.h>

#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "base/async/testing/run_until.h"
#include "base/async/worker_pool.h"
#include "native/shell/headless_app_test_fixture.h"
#include "tests/support/temp_directory.h"
#include "ui/app/application_view.h"
#include "ui/app/testing/scripted_trainer_view.h"
#include "ui/export/testing/exported_file_reader.h"
#include "ui/session/native_session_platform.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"
#include "ui/view/html.h"
#include "ui/view/interface_registry.h"
#include "ui/view/regions.h"

namespace kovra::ui::screens {
namespace {

using backend::testing::FakeTransport;
using nlohmann::json;

// A signed-in trainer's window over a scripted backend, and the builder
// screen driven on its own, with the window's toasts beside it.
class RoutineBuilderScreenTest : public ::testing::Test {
 protected:
  // The registry only receives the factory here. The factory writes view_ and http_, which are
  // declared after registry_ and set to null after it is built, so it must not run before the
  // constructor body.
  RoutineBuilderScreenTest()
      : registry_(*app_.app, [this](Interface& window) { return makeView(window); }) {
    // Connecting makes the registry call makeView, which sets view_ and http_; until then both are
    // null. Signing in finishes in settle(), so the profile is checked only after it.
    EXPECT_TRUE(app_.call("main", "interface|connect", {{"path", "/"}}).ok);
    settle();
    window_ = registry_.find("main");
    EXPECT_NE(window_, nullptr);
    EXPECT_TRUE(view_->auth().profile().has_value());
    // Built after connecting, because it needs the native side of the window that connecting made.
    windows_ =
        std::make_unique<windows::WindowFunctions>(window_->native(), [](const std::string&) {});
  }

  // Keeps a plain pointer to the view and hands its ownership back to the registry, so view_ may
  // be used only while the registry keeps the window.
  std::unique_ptr<View> makeView(Interface& window) {
    auto view = testing::scriptedTrainerView(window, http_);
    view_ = view.get();
    return view;
  }

  // Runs pending work on the test clock until nothing is left. ASSERT_TRUE in a helper returns
  // from the helper alone, so a timeout marks the test failed but the test still goes on with its
  // next line.
  void settle() {
    ASSERT_TRUE(async::testing::runUntilSettled(app_.clock, std::chrono::seconds(30)))
        << "a worker job never handed its result back";
  }

  // Opens the builder; `routineId` empty: "/routines/new".
  testing::Screen& open(const std::string& routineId = "", const std::string& clientId = "") {
    // An empty argument leaves its key out of the map instead of storing an empty string, so the
    // builder sees the same as for an address without that part.
    std::map<std::string, std::string> params;
    std::map<std::string, std::string> query;
    if (!routineId.empty())
      params["routineId"] = routineId;
    if (!clientId.empty())
      query["clientId"] = clientId;
    auto& services = view_->services();
    // navigate records the path and goes nowhere, so a test can press Back and go on using the
    // same builder. Changes of address that the builder makes through the window appear as posted
    // "history" messages instead.
    RoutedScreenContext context{
        .common = {.texts = services.translator(),
                   .auth = view_->auth(),
                   .backend = services.backend(),
                   .toaster = view_->toaster(),
                   .navigate = [this](const std::string& path) { navigated_.push_back(path); },
                   .invalidate = [] {}},
        .window = *window_,
        .stores = view_->stores(),
        .sync = services.sync(),
        .connectivity = services.connectivity(),
        .windows = *windows_,
        .params = params,
        .query = query};
    // The lambda keeps its own copy of the counter, so ids start at local-1-1 after each open()
    // and tests can name them: a first day is local-1-1, its first exercise local-1-2 and that
    // exercise's three sets local-1-3 to local-1-5.
    int ids = 0;
    builder_ = std::make_unique<RoutineBuilderScreen>(
        std::move(context), [ids]() mutable { return "local-1-" + std::to_string(++ids); });
    // The host reads builder_ on each call instead of keeping a pointer to it. The toasts are
    // rendered next to the builder because they belong to the window, not to the screen.
    host_ = std::make_unique<testing::FunctionView>(
        [this] {
          return h("div", {{"id", "host"}, {"data-on-window-keydown", "shortcut"}},
                   {builder_->render(), view_->toaster().render(view_->services().translator())})
              .asRegion();
        },
        [this](const UiEvent& event) {
          // A key pressed anywhere in the window arrives as "shortcut" and is matched against the
          // builder's bindings. Other events go to the toasts first, and to the builder only when
          // the toasts did not take them.
          if (event.action == "shortcut") {
            components::dispatchShortcut(builder_->shortcuts(), event,
                                         components::currentShortcutPlatform());
          } else if (!view_->toaster().handleEvent(event)) {
            builder_->handleEvent(event);
          }
        });
    // Lets the loading of a stored routine end before the page is first read, so tests can check
    // the stored values right after open().
    settle();
    screen_ = std::make_unique<testing::Screen>(*host_);
    return *screen_;
  }

  // Writes to the database directly and waits for it. The tests call it before open(), so the
  // builder's load finds the rows.
  void exec(const std::string& sql) {
    (void)async::blockOn(view_->services().database().execute(sql));
  }
  // The text is put straight after FROM, so it can carry a condition as well: "routines WHERE
  // deleted_at IS NULL" counts the routines not marked deleted.
  std::size_t mirrorRows(const std::string& table) {
    return async::blockOn(view_->services().database().select("SELECT 1 FROM " + table)).size();
  }
  // The pointers lead into the transport's own list of requests, which may move when another
  // request is added. Callers therefore ask again after each save instead of keeping the result.
  std::vector<const backend::HttpRequest*> rpcRequests() const {
    std::vector<const backend::HttpRequest*> found;
    for (const auto& request : http_->requests) {
      if (request.url.find("/rpc/update_routine_with_days") != std::string::npos)
        found.push_back(&request);
    }
    return found;
  }
  // The last leave-prompt state the window was told, if any.
  std::optional<bool> leavePrompt() {
    // Stays empty when the window was told nothing, and an empty optional equals neither true nor
    // false. A test that expects false thus also proves that the message was sent.
    std::optional<bool> enabled;
    for (const auto& text : app_.shell.window("main")->postedMessages) {
      const json message = json::parse(text);
      if (message["type"] == "leavePrompt")
        enabled = message["enabled"].get<bool>();
    }
    return enabled;
  }
  // The list goes back to the moment the window connected, so tests look at its last entry for the
  // latest change of address.
  std::vector<json> historyMessages() {
    std::vector<json> found;
    for (const auto& text : app_.shell.window("main")->postedMessages) {
      const json message = json::parse(text);
      if (message["type"] == "history")
        found.push_back(message);
    }
    return found;
  }
  // Returns the messages of one type in the order they were posted; use back() for the newest, as
  // earlier steps may have posted the same type.
  std::vector<json> postedOfType(const std::string& type) {
    std::vector<json> found;
    for (const auto& text : app_.shell.window("main")->postedMessages) {
      json message = json::parse(text);
      if (message["type"] == type)
        found.push_back(std::move(message));
    }
    return found;
  }
  // Finds part of the text of the whole toast area, so "Saved" matches "Saved chosen.xlsx" too,
  // and a false answer rules out any toast with that word. Needs open() first, since it reads the
  // test page.
  bool toastShown(const std::string& text) {
    const Node* toasts = screen_->tree().findById("toasts");
    return toasts && toasts->textContent().find(text) != std::string::npos;
  }

  // A stored routine "r-1" with two days: "Push" (one exercise of three
  // sets) and an unnamed Wednesday (no exercises).
  void storeRoutine() {
    // The routine is inactive, has no client and is marked as synced with nothing pending, so what
    // a test later sends comes from its own steps.
    exec(
        "INSERT INTO routines (id, trainer_id, name, is_active, progression_type, created_at, "
        "updated_at, synced_at, pending_sync) VALUES ('r-1', 'u-1', 'Strength A', 0, 'strength', "
        "1700000000, 1700000000, 1700000000, 0)");
    // An unnamed day is stored under a placeholder made from its place, here "day-2". The page
    // must show "Wednesday" for it, while saving must send "day-2" back.
    exec(
        "INSERT INTO routine_days (id, routine_id, day_name, weekday, \"order\", synced_at) VALUES "
        "('d-1', 'r-1', 'Push', 1, 0, 1700000000), ('d-2', 'r-1', 'day-2', 3, 1, 1700000000)");
    exec(
        "INSERT INTO exercises (id, routine_day_id, name, sets, reps, \"order\", synced_at) VALUES "
        "('e-1', 'd-1', 'Bench Press', 3, '8', 0, 1700000000)");
    // The sets differ in type, rating and rest, so a value taken from the wrong row shows up in
    // the tests.
    exec(
        "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, target_rpe, rest_seconds, "
        "set_type, synced_at) VALUES ('s-1', 'e-1', 1, '12', 6, 60, 'warmup', 1700000000), "
        "('s-2', 'e-1', 2, '8', 8, 120, 'working', 1700000000), "
        "('s-3', 'e-1', 3, '8', 8, 120, 'working', 1700000000)");
  }

  // Adds a day through the dialog.
  void addDay(const std::string& name, const std::string& weekday) {
    // The weekday is chosen even when it is empty, because the dialog opens with one already
    // proposed. Values run from "0" for Sunday to "6" for Saturday. The new day becomes the
    // selected one.
    auto& screen = *screen_;
    screen.click(screen.getById("rb-add-day-plus"));
    screen.fill(screen.getByLabel("Day Name"), name);
    screen.selectOption(screen.getByLabel("Weekday (optional)"), weekday);
    screen.click(screen.getByRole("button", "Save"));
  }

  // The order of these members matters: they are destroyed from the last to the first, so the test
  // page, its host and the builder go before the window functions, the registry with its view, and
  // the app they work on.
  native::testing::HeadlessApp app_;
  InterfaceRegistry registry_;
  // This pointer and the next two own nothing. They are set while connecting and point at objects
  // held by the registry or by what it made.
  Interface* window_ = nullptr;
  FakeTransport* http_ = nullptr;
  ApplicationView* view_ = nullptr;
  std::unique_ptr<windows::WindowFunctions> windows_;
  std::vector<std::string> navigated_;
  std::unique_ptr<RoutineBuilderScreen> builder_;
  std::unique_ptr<testing::FunctionView> host_;
  std::unique_ptr<testing::Screen> screen_;
};

// Choosing a client and the active switch are tied: a client from the address switches it on, and
// going back to no client, which makes the routine a template, switches it off.
TEST_F(RoutineBuilderScreenTest, APreselectedClientSwitchesActiveOnAndTemplatesSwitchItOff) {
  auto& screen = open("", "client-7");
  EXPECT_EQ(builder_->workingCopy().client, "client-7");
  EXPECT_TRUE(screen.isChecked(screen.getById("rb-active")));
  EXPECT_EQ(screen.getByRole("heading", "New Routine").tag(), "h1");
  // Values filled in from the address are the starting point, not an edit, so leaving now must not
  // ask.
  EXPECT_FALSE(builder_->hasUnsavedWork());
  EXPECT_EQ(screen.queryByText("You have unsaved changes"), nullptr);

  screen.selectOption(screen.getById("rb-client"), "");
  EXPECT_EQ(builder_->workingCopy().client, "");
  EXPECT_FALSE(screen.isChecked(screen.getById("rb-active")));
  EXPECT_TRUE(builder_->hasUnsavedWork());
  EXPECT_NE(screen.queryByText("You have unsaved changes"), nullptr);
  // The first edit also has to reach the window, which asks before it closes or reloads.
  EXPECT_EQ(leavePrompt(), true);
}

// The days pile up in one builder, so each case also checks that the proposal follows the day
// added last. It is the next weekday, wrapping round: 6 gives 0 and 3 gives 4. Without a weekday
// it is Monday, even though the day before "Arms" was itself a Monday and had led to a proposal of
// 2.
TEST_F(RoutineBuilderScreenTest, DaysAreLabelledByNameAndWeekdayAndTheNextOneIsProposed) {
  struct Case {
    std::string name;
    std::string weekday;
    std::string label;
    std::string nextProposal;
  };
  // A label joins name and weekday with a dot when both say something. "  Lunes " on weekday 1 is
  // trimmed and recognised as Monday in Spanish, so the label is "Monday" and not the same day
  // twice.
  const std::vector<Case> cases = {
      {"", "6", "Saturday", "0"},  // after Saturday, Sunday
      {"", "0", "Sunday", "1"},    // after Sunday, Monday
      {"", "3", "Wednesday", "4"},      {"Legs", "3", "Legs · Wednesday", "4"},
      {"  Lunes ", "1", "Monday", "2"},  // a name that is the same weekday
      {"Arms", "", "Arms", "1"},         // no weekday: Monday again
  };
  auto& screen = open();
  screen.click(screen.getById("rb-add-day"));
  EXPECT_EQ(screen.valueOf(screen.getByLabel("Weekday (optional)")), "1");  // the first: Monday
  screen.click(screen.getByRole("button", "Cancel"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    addDay(c.name, c.weekday);
    // A new day is added at the end and selected, so its index is one less than the number of
    // days.
    const std::size_t selected = builder_->selectedDay();
    EXPECT_EQ(selected + 1, builder_->workingCopy().days.size());
    // Compares the label element alone, so other text in the day's row cannot affect the result.
    EXPECT_EQ(screen.getById("rb-day-" + builder_->workingCopy().days[selected].id)
                  .find([](const Node& n) {
                    const auto* c = n.attribute("class");
                    return c && *c == "rb-day__label";
                  })
                  ->textContent(),
              c.label);
    EXPECT_EQ(screen.getByRole("heading", c.label).tag(), "h2");
    // Opens the dialog again just to read what it proposes, then cancels. Saving would add a day
    // and upset the count in the next case.
    screen.click(screen.getById("rb-add-day-plus"));
    EXPECT_EQ(screen.valueOf(screen.getByLabel("Weekday (optional)")), c.nextProposal);
    EXPECT_EQ(screen.valueOf(screen.getByLabel("Day Name")), "");
    screen.click(screen.getByRole("button", "Cancel"));
  }
}

TEST_F(RoutineBuilderScreenTest, TheDayDialogSavesOnlyADayWithANameOrAWeekday) {
  auto& screen = open();
  screen.click(screen.getById("rb-add-day"));
  EXPECT_EQ(screen.getByRole("dialog", "New training day").tag(), "div");
  // Clears the proposed Monday. With the name empty too, the day has nothing to be called by,
  // which is the one state the dialog refuses.
  screen.selectOption(screen.getByLabel("Weekday (optional)"), "");
  EXPECT_NE(screen.queryByText("Give the day a name, a weekday, or both."), nullptr);
  EXPECT_NE(screen.getByRole("button", "Save").attribute("disabled"), nullptr);
  // Enter submits from the field without touching the disabled button, so the builder has to
  // refuse the empty day itself.
  screen.press(screen.getByLabel("Day Name"), "Enter");
  EXPECT_TRUE(builder_->workingCopy().days.empty());

  screen.type(screen.getByLabel("Day Name"), "Upper");
  EXPECT_EQ(screen.queryByText("Give the day a name, a weekday, or both."), nullptr);
  screen.press("Enter");
  ASSERT_EQ(builder_->workingCopy().days.size(), 1u);
  EXPECT_EQ(builder_->workingCopy().days[0].day_name, "Upper");
  EXPECT_EQ(screen.queryByRole("dialog"), nullptr);

  screen.click(screen.getByRole("button", "Edit day"));
  EXPECT_EQ(screen.getByRole("dialog", "Edit training day").tag(), "div");
  EXPECT_EQ(screen.valueOf(screen.getByLabel("Day Name")), "Upper");
  // The spaces round the name are dropped on saving, but the angle brackets are kept as typed and
  // must come out as text, not as bold type.
  screen.fill(screen.getByLabel("Day Name"), " <b>Upper</b> ");
  screen.click(screen.getByRole("button", "Save"));
  EXPECT_EQ(builder_->workingCopy().days[0].day_name, "<b>Upper</b>");
  EXPECT_EQ(screen.getByRole("heading", "<b>Upper</b>").tag(), "h2");  // shown as text
}

// The first save closes the dialog, so the repeated submit finds none open and has to be ignored.
// Sending the event straight to the builder skips the page, where the button is already gone.
TEST_F(RoutineBuilderScreenTest, ASecondSaveOfTheDayDialogBeforeTheRedrawAddsNoSecondDay) {
  auto& screen = open();
  screen.click(screen.getById("rb-add-day-plus"));
  screen.fill(screen.getByLabel("Day Name"), "Legs");
  screen.click(screen.getByRole("button", "Save"));
  // The same submit again, as a held Enter sends it before the page redraws.
  builder_->handleEvent(UiEvent{.action = "rb:day-save"});
  EXPECT_EQ(builder_->workingCopy().days.size(), 1u);
  EXPECT_EQ(screen.queryByRole("dialog"), nullptr);
}

TEST_F(RoutineBuilderScreenTest, ANewExerciseIsBroughtIntoViewWithTheFocusInItsName) {
  auto& screen = open();
  addDay("Legs", "1");
  screen.click(screen.getByRole("button", "Add Exercise"));
  // The scroll and focus messages are read only after pending work has run, as the new card has to
  // be on the page before it can be scrolled to.
  settle();
  const std::string added = builder_->workingCopy().days[0].exercises.back().id;
  const auto scrolled = postedOfType("scrollIntoView");
  const auto focused = postedOfType("focus");
  ASSERT_FALSE(scrolled.empty());
  ASSERT_FALSE(focused.empty());
  // The last message of each type is the one that counts, since the day dialog used just before
  // may have moved the focus as well.
  EXPECT_EQ(scrolled.back()["id"], "rb-ex-" + added);
  EXPECT_EQ(focused.back()["id"], "rb-ex-" + added + "-name");
  EXPECT_NE(screen.queryById("rb-ex-" + added + "-name"), nullptr);
}

// Covers both ends of a card's set list: what a new row starts with, and the rule that an exercise
// keeps at least one set.
TEST_F(RoutineBuilderScreenTest, AddSetFillsDefaultsAndTheLastSetCannotBeDeleted) {
  auto& screen = open();
  addDay("Legs", "1");
  screen.click(screen.getByRole("button", "Add Exercise"));
  // Ids: day local-1-1, exercise local-1-2, its sets local-1-3 to local-1-5.
  const Node& card = screen.getById("rb-ex-local-1-2");
  EXPECT_EQ(screen.within(card).queryAllByRole("row").size(), 4u);  // header and three sets
  // Empties the rating and the reps of the last set. The added set must then start with 7 and 10
  // and not repeat the blanks of the row above it.
  screen.selectOption(screen.getById("rb-set-local-1-5-rpe"), "");
  screen.fill(screen.getById("rb-set-local-1-5-reps"), "");
  screen.click(screen.getByRole("button", "Add Set"));
  EXPECT_EQ(screen.valueOf(screen.getById("rb-set-local-1-6-rpe")), "7");
  EXPECT_EQ(screen.valueOf(screen.getById("rb-set-local-1-6-reps")), "10");
  EXPECT_EQ(screen.valueOf(screen.getById("rb-set-local-1-6-rest")), "90");

  // Starts with four sets and deletes the first one three times, at 4, 3 and 2 remaining. The last
  // set then offers no Delete button.
  for (int remaining = 4; remaining > 1; --remaining) {
    // The buttons are looked up again in each round, because a click redraws the page and the
    // nodes found before it are out of date.
    const auto deletes =
        screen.within(screen.getById("rb-ex-local-1-2")).queryAllByRole("button", "Delete");
    ASSERT_EQ(deletes.size(), static_cast<std::size_t>(remaining));
    screen.click(*deletes.front());
  }
  EXPECT_TRUE(
      screen.within(screen.getById("rb-ex-local-1-2")).queryAllByRole("button", "Delete").empty());
  const auto& sets = builder_->workingCopy().days[0].exercises[0].sets;
  ASSERT_EQ(sets.size(), 1u);
  // The survivor is the set added last. It was number 4 and is now number 1, so the numbers follow
  // the position while the id stays the same.
  EXPECT_EQ(sets[0].set_number, 1);
  EXPECT_EQ(sets[0].id, "local-1-6");
}

// The bad value is put where the trainer cannot see it, in a closed card of a day that is not
// selected, so saving has to bring it into view.
TEST_F(RoutineBuilderScreenTest, InvalidRepsSelectTheirDayExpandTheExerciseAndSayTheLimit) {
  auto& screen = open();
  // The routine gets a name so that the check for a missing name does not stop the save before the
  // reps are looked at.
  screen.fill(screen.getByLabel("Routine Name"), "Push Pull");
  addDay("Push", "1");
  screen.click(screen.getByRole("button", "Add Exercise"));
  addDay("Pull", "2");
  screen.click(screen.getByRole("button", "Add Exercise"));
  // Taken by value, so the ids stay usable while the working copy goes on changing.
  const auto pull = builder_->workingCopy().days[1].exercises[0];
  // Three spaces count as no reps, because the text is judged without the blanks round it.
  screen.fill(screen.getById("rb-set-" + pull.sets[2].id + "-reps"), "   ");
  EXPECT_EQ(
      screen.getById("rb-set-" + pull.sets[2].id + "-reps").attribute("aria-invalid") != nullptr,
      true);
  // A new exercise starts open, so one click on its toggle closes it. Together with selecting the
  // other day this sets up the state that the failed save must undo.
  screen.click(screen.getById("rb-ex-" + pull.id + "-toggle"));
  screen.click(screen.getById("rb-day-" + builder_->workingCopy().days[0].id));
  ASSERT_EQ(builder_->selectedDay(), 0u);
  ASSERT_FALSE(builder_->isExpanded(pull.id));

  screen.click(screen.getByRole("button", "Save Routine"));
  settle();
  EXPECT_EQ(builder_->selectedDay(), 1u);
  EXPECT_TRUE(builder_->isExpanded(pull.id));
  EXPECT_TRUE(toastShown("Enter target reps for every set (up to 20 characters)."));
  // The check comes before any writing: no request was sent, and no routine row was made locally
  // either.
  EXPECT_TRUE(rpcRequests().empty());
  EXPECT_EQ(mirrorRows("routines"), 0u);
}

TEST_F(RoutineBuilderScreenTest, SavingOfflineShowsTheMessageEvenFromTheShortcutAndWritesNothing) {
  auto& screen = open();
  // Done while still online, so the message about the name comes from the name check and not from
  // the connection.
  screen.click(screen.getByRole("button", "Save Routine"));
  EXPECT_TRUE(toastShown("Routine name is required"));
  // With a name and a day the copy is fit to save, which leaves the connection as the one
  // obstacle.
  screen.fill(screen.getByLabel("Routine Name"), "Full Body");
  addDay("", "1");
  view_->services().connectivity().setOnline(false);
  EXPECT_NE(screen.getByRole("button", "Save Routine").attribute("disabled"), nullptr);
  EXPECT_NE(screen.queryByText(
                "You're offline. This needs an internet connection — reconnect and try again."),
            nullptr);

  // The shortcut reaches the save although the button is disabled. It must answer with a message
  // rather than do nothing, and must leave no save marked as running.
  screen.press("s", {.ctrl = true});
  settle();
  EXPECT_TRUE(toastShown("Per-set programming needs a connection. Reconnect and save again."));
  EXPECT_FALSE(builder_->isSaving());
  EXPECT_TRUE(builder_->hasUnsavedWork());
  EXPECT_EQ(mirrorRows("routines"), 0u);
  EXPECT_TRUE(rpcRequests().empty());
}

// Follows one stored routine through loading, editing, the request and the copy afterwards. Each
// edit has its counterpart in the request that is checked below it.
TEST_F(RoutineBuilderScreenTest, AStoredRoutineLoadsEditsAndSavesTheStructureAsShown) {
  storeRoutine();
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days", FakeTransport::json(200, "null"));
  auto& screen = open("r-1");
  EXPECT_EQ(screen.getByRole("heading", "Edit Routine").tag(), "h1");
  EXPECT_EQ(screen.valueOf(screen.getByLabel("Routine Name")), "Strength A");
  EXPECT_EQ(screen.valueOf(screen.getById("rb-progression")), "strength");
  EXPECT_NE(screen.queryByText("Wednesday"), nullptr);
  // The sets are rated 6, 8 and 8, so a highest rating would read 8 and an average about 7.3; the
  // summary shows the 6 of the first set.
  EXPECT_NE(screen.queryByText("3 sets @ RPE 6"), nullptr);
  EXPECT_FALSE(builder_->hasUnsavedWork());

  // The card of a stored exercise starts closed, and its set fields can be used once it is open.
  screen.click(screen.getById("rb-ex-e-1-toggle"));
  EXPECT_NE(screen.queryByText("RPE 9: 1 rep left"), nullptr);
  EXPECT_EQ(screen.valueOf(screen.getById("rb-set-s-1-type")), "warmup");
  // The next edits are cleaned up on saving: " 6 " is sent as "6", and "90.5" is not a whole
  // number of seconds, so it is sent as null.
  screen.fill(screen.getById("rb-set-s-2-reps"), " 6 ");
  screen.fill(screen.getById("rb-set-s-3-rest"), "90.5");
  screen.selectOption(screen.getById("rb-set-s-3-type"), "dropset");
  screen.click(screen.getByRole("button", "Add Exercise"));

  screen.click(screen.getByRole("button", "Save Routine"));
  settle();
  ASSERT_EQ(rpcRequests().size(), 1u);
  const json args = json::parse(*rpcRequests()[0]->body);
  EXPECT_EQ(args["p_routine_id"], "r-1");
  EXPECT_EQ(args["p_patch"]["name"], "Strength A");
  EXPECT_EQ(args["p_patch"]["progressionType"], "strength");
  const json& days = args["p_days"];
  ASSERT_EQ(days.size(), 2u);
  // The unnamed day goes back with its stored placeholder, not with the "Wednesday" that the page
  // shows.
  EXPECT_EQ(days[1]["dayName"], "day-2");
  EXPECT_EQ(days[1]["weekday"], 3);
  const json& sets = days[0]["exercises"][0]["exerciseSets"];
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[1]["reps"], "6");
  EXPECT_EQ(sets[2]["restSeconds"], nullptr);
  EXPECT_EQ(sets[2]["setType"], "dropset");
  const json& added = days[0]["exercises"][1];
  // An id starting with "local-" is valid only inside the builder, so the new exercise must be
  // given another one before it is sent.
  EXPECT_FALSE(added["id"].get<std::string>().starts_with("local-"));
  EXPECT_EQ(added["exerciseSets"].size(), 3u);

  EXPECT_TRUE(toastShown("Routine updated successfully"));
  EXPECT_FALSE(builder_->hasUnsavedWork());
  // Once saved, the window has to be told that it may close again without asking.
  EXPECT_EQ(leavePrompt(), false);
  // The copy follows the saved rows: the rest that was not a whole number is gone.
  const auto& saved = builder_->workingCopy().days[0].exercises;
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].sets[2].rest_seconds, "");
  EXPECT_EQ(saved[0].sets[1].reps_text, "6");
  EXPECT_FALSE(saved[1].id.starts_with("local-"));
  // Open cards are remembered by exercise id. When saving replaces the local id, the remembered
  // one has to change with it, or the card would close under the trainer's hands.
  EXPECT_TRUE(builder_->isExpanded(saved[1].id));  // the added card stays open
}

// The two answers lead to different messages, yet both must leave the trainer's edits in place and
// the save button ready for another try.
TEST_F(RoutineBuilderScreenTest, AFailedSaveSaysWhyAndKeepsTheWorkingCopy) {
  struct Case {
    int status;
    std::string body;
    std::string toast;
  };
  const std::vector<Case> cases = {
      {400, R"({"code":"P0002","message":"Routine not found"})",
       "Couldn't reach the server to save. Please try again in a moment."},
      {500, R"({"code":"XX000","message":"boom"})", "Something went wrong. Please try again."},
  };
  // Stored once for both rounds. Each round opens a new builder on the same routine and scripts
  // its own answer.
  storeRoutine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toast);
    http_->on("POST", "/rest/v1/rpc/update_routine_with_days",
              FakeTransport::json(c.status, c.body));
    auto& screen = open("r-1");
    screen.fill(screen.getByLabel("Routine Name"), "Strength B");
    // Taken after the edit, so the comparison below covers the typed name as well as the days,
    // sets and ids.
    const auto before = builder_->workingCopy();
    screen.click(screen.getByRole("button", "Save Routine"));
    settle();
    EXPECT_TRUE(toastShown(c.toast));
    EXPECT_EQ(builder_->workingCopy(), before);
    EXPECT_TRUE(builder_->hasUnsavedWork());
    EXPECT_FALSE(builder_->isSaving());
    EXPECT_NE(screen.queryByText("You have unsaved changes"), nullptr);
  }
}

// A save works on the copy and the revision it started with. An edit made meanwhile raises the
// revision, and so the save may report success but must not mark the newer copy as saved.
TEST_F(RoutineBuilderScreenTest, EditsTypedWhileASaveRunsStayAndStayUnsaved) {
  storeRoutine();
  // The answer takes 500 ms of the test clock, which keeps the save running while the name is
  // changed a second time.
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days", FakeTransport::json(200, "null"),
            std::chrono::milliseconds(500));
  auto& screen = open("r-1");
  screen.fill(screen.getByLabel("Routine Name"), "Strength B");
  screen.click(screen.getByRole("button", "Save Routine"));
  screen.fill(screen.getByLabel("Routine Name"), "Strength C");
  // Lets the delayed answer arrive. Up to here the request is out and the trainer has already
  // typed "Strength C".
  app_.clock.advance(std::chrono::milliseconds(500));
  settle();

  ASSERT_EQ(rpcRequests().size(), 1u);
  // The request carries the name as it was when Save was pressed; the later one waits for the next
  // save.
  EXPECT_EQ(json::parse(*rpcRequests()[0]->body)["p_patch"]["name"], "Strength B");
  EXPECT_TRUE(toastShown("Routine updated successfully"));
  EXPECT_EQ(builder_->workingCopy().name, "Strength C");
  EXPECT_TRUE(builder_->hasUnsavedWork());
  EXPECT_NE(screen.queryByText("You have unsaved changes"), nullptr);
  // The rows the save stored keep their ids: a second save writes no others.
  for (const auto& exercise : builder_->workingCopy().days[0].exercises)
    EXPECT_FALSE(exercise.id.starts_with("local-"));
}

// Creating takes two steps, first the routine row and then its structure. Here the second step
// fails, so the routine already exists when Save is pressed again.
TEST_F(RoutineBuilderScreenTest, ARetriedCreateGoesOnWithTheRoutineTheFailedAttemptMade) {
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days",
            FakeTransport::json(500, R"({"code":"XX000","message":"boom"})"));
  auto& screen = open();
  screen.fill(screen.getByLabel("Routine Name"), "Full Body");
  addDay("", "1");
  screen.click(screen.getByRole("button", "Save Routine"));
  settle();
  EXPECT_TRUE(toastShown("Something went wrong. Please try again."));

  // Scripting the same address again replaces the failing answer for the retry.
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days", FakeTransport::json(200, "null"));
  screen.click(screen.getByRole("button", "Save Routine"));
  settle();
  // One row after two saves, and the same id in both requests: the retry picked up the routine
  // already made instead of adding another.
  EXPECT_EQ(mirrorRows("routines"), 1u);
  ASSERT_EQ(rpcRequests().size(), 2u);
  EXPECT_EQ(json::parse(*rpcRequests()[1]->body)["p_routine_id"],
            json::parse(*rpcRequests()[0]->body)["p_routine_id"]);
  EXPECT_FALSE(builder_->hasUnsavedWork());
}

TEST_F(RoutineBuilderScreenTest, CreatingWritesTheRoutineSyncsItThenSavesTheStructureAndMoves) {
  http_->on("POST", "/rest/v1/rpc/update_routine_with_days", FakeTransport::json(200, "null"));
  auto& screen = open("", "client-7");
  // The spaces round the name are there to be dropped; the stored row must read "Full Body".
  screen.fill(screen.getByLabel("Routine Name"), " Full Body ");
  addDay("", "1");
  screen.click(screen.getByRole("button", "Add Exercise"));
  screen.click(screen.getByRole("button", "Save Routine"));
  settle();

  // Stops the test here if there is no row, because the lines below read the first row without
  // checking.
  ASSERT_EQ(mirrorRows("routines"), 1u);
  const auto routine = async::blockOn(
      view_->services().database().select("SELECT id, name, client_id FROM routines"));
  const std::string id = db::fromSql<std::string>(routine.at(0).at(0));
  EXPECT_EQ(db::fromSql<std::string>(routine.at(0).at(1)), "Full Body");
  EXPECT_EQ(db::fromSql<std::string>(routine.at(0).at(2)), "client-7");
  ASSERT_EQ(rpcRequests().size(), 1u);
  EXPECT_EQ(json::parse(*rpcRequests()[0]->body)["p_routine_id"], id);
  // The routine row went to the server before the structure.
  const auto pushed =
      std::find_if(http_->requests.begin(), http_->requests.end(), [](const auto& r) {
        // Finds the request that sent the routine row itself, as opposed to the call that saves
        // its structure.
        return r.method == "POST" && r.url.find("/rest/v1/routines") != std::string::npos;
      });
  ASSERT_NE(pushed, http_->requests.end());
  // Both differences are positions in the same list of requests, so the smaller one was sent
  // first. The structure refers to the routine by id, so the server needs the row beforehand.
  EXPECT_LT(pushed - http_->requests.begin(), rpcRequests()[0] - &http_->requests.front());
  EXPECT_TRUE(toastShown("Routine created successfully"));
  EXPECT_FALSE(builder_->hasUnsavedWork());
  ASSERT_FALSE(historyMessages().empty());
  // The address is replaced and not added to the history, so going back does not return to the
  // empty form for a new routine.
  EXPECT_EQ(historyMessages().back()["mode"], "replace");
  EXPECT_EQ(historyMessages().back()["path"], "/routines/" + id);
}

// Navigation is only recorded, so the same builder can be left three times: clean, dirty but
// cancelled, and dirty with the edits discarded.
TEST_F(RoutineBuilderScreenTest, BackLeavesAtOnceWhenCleanAndAsksWhenDirty) {
  auto& screen = open();
  screen.click(screen.getByRole("button", "Back"));
  EXPECT_EQ(navigated_, (std::vector<std::string>{"/routines"}));

  screen.fill(screen.getByLabel("Routine Name"), "Draft");
  screen.click(screen.getByRole("button", "Back"));
  const Node& question = screen.getByRole("dialog", "Discard changes?");
  EXPECT_NE(question.textContent().find("You have unsaved changes. Leave without saving?"),
            std::string::npos);
  screen.click(screen.getByRole("button", "Cancel"));
  // Still the one path from the first Back: asking must not navigate before the trainer has
  // answered.
  EXPECT_EQ(navigated_.size(), 1u);
  EXPECT_TRUE(builder_->hasUnsavedWork());

  screen.click(screen.getByRole("button", "Back"));
  screen.click(screen.getByRole("button", "Discard"));
  EXPECT_EQ(navigated_, (std::vector<std::string>{"/routines", "/routines"}));
  // Discarding also switches off the window's own question, which would otherwise ask a second
  // time about the same edits.
  EXPECT_EQ(leavePrompt(), false);
}

TEST_F(RoutineBuilderScreenTest, DaysAndCardsMoveFromTheKeyboardAndDropsStayInTheirDay) {
  auto& screen = open();
  addDay("A", "1");
  screen.click(screen.getByRole("button", "Add Exercise"));
  screen.click(screen.getByRole("button", "Add Exercise"));
  addDay("B", "2");
  screen.click(screen.getByRole("button", "Add Exercise"));
  // A copy made before anything moves. Below, days[0] means day A and days[1] day B wherever they
  // stand at that moment.
  const auto days = builder_->workingCopy().days;

  // The days go from A, B to B, A. The stored order is renumbered with them, and A is the selected
  // day at index 1, so its cards are on the page for the next step.
  screen.press(screen.getById("rb-day-" + days[0].id), "ArrowDown", {.alt = true});
  EXPECT_EQ(builder_->workingCopy().days[0].id, days[1].id);
  EXPECT_EQ(builder_->workingCopy().days[1].order, 1);
  EXPECT_EQ(builder_->selectedDay(), 1u);
  // A is already last, so the key must change nothing and must not wrap round to the top.
  screen.press(screen.getById("rb-day-" + days[0].id), "ArrowDown", {.alt = true});  // last already
  EXPECT_EQ(builder_->workingCopy().days[1].id, days[0].id);

  const auto& exercises = days[0].exercises;
  // Moves A's second exercise above its first; A's cards then stand in the order second, first.
  screen.press(screen.getById("rb-ex-" + exercises[1].id + "-header"), "ArrowUp", {.alt = true});
  EXPECT_EQ(builder_->workingCopy().days[1].exercises[0].id, exercises[1].id);

  UiEvent drop;
  drop.action = "rb:move-exercise";
  // Drops an exercise of day A on a card of day B. It has to be refused: the exercise keeps its
  // place in A, and B still has its single exercise.
  drop.args = {{"from", exercises[0].id}, {"to", days[1].exercises[0].id}};
  builder_->handleEvent(drop);
  EXPECT_EQ(builder_->workingCopy().days[1].exercises[1].id, exercises[0].id);
  EXPECT_EQ(builder_->workingCopy().days[0].exercises.size(), 1u);

  UiEvent dayDrop;
  dayDrop.action = "rb:move-day";
  // Drops A on B, which brings A back to index 0. The selection follows the day and not the index,
  // so it changes from 1 to 0.
  dayDrop.args = {{"from", days[0].id}, {"to", days[1].id}};
  builder_->handleEvent(dayDrop);
  EXPECT_EQ(builder_->workingCopy().days[0].id, days[0].id);
  EXPECT_EQ(builder_->selectedDay(), 0u);
}

// Typing must not make the interface send back a field the trainer is still in. The page already
// shows what was typed, so the regions are compared against that.
TEST_F(RoutineBuilderScreenTest, TypingInASetCellSendsNothingAndTheNameOnlyItsCard) {
  auto& screen = open();
  addDay("A", "1");
  screen.click(screen.getByRole("button", "Add Exercise"));
  screen.click(screen.getByRole("button", "Add Exercise"));
  const auto exercises = builder_->workingCopy().days[0].exercises;
  // The page as the interface keeps it: it learns what each input event typed.
  RegionMemory page;
  // The first comparison only fills the memory with the page as it stands, so its result is not
  // used.
  page.changedSince(renderRegions(host_->render()));
  // Types into the field and then records the field's new value as the page's own, as happens with
  // a real input event. Without the second step each keystroke would look like a change to send.
  auto type = [&](const std::string& id, const std::string& typed) {
    screen.type(screen.getById(id), typed);
    page.fieldTyped(id, screen.valueOf(screen.getById(id)));
  };

  type("rb-set-" + exercises[0].sets[1].id + "-reps", "12");
  type("rb-set-" + exercises[0].sets[1].id + "-weight", "40 kg");
  type("rb-set-" + exercises[1].sets[0].id + "-rest", "5");
  type("rb-ex-" + exercises[1].id + "-notes", "slow <b>");
  // Four edits in two cards, and nothing to send, while the working copy has taken in each of the
  // values checked below.
  EXPECT_TRUE(page.changedSince(renderRegions(host_->render())).empty());
  // Typing adds to the text in the field: the default "10" followed by "12" gives "1012". fill()
  // would have replaced it.
  EXPECT_EQ(builder_->workingCopy().days[0].exercises[0].sets[1].reps_text, "1012");
  EXPECT_EQ(builder_->workingCopy().days[0].exercises[0].sets[1].target_weight, "40 kg");
  EXPECT_EQ(builder_->workingCopy().days[0].exercises[1].notes, "slow <b>");

  // The name appears a second time as the card's title, which the remembered field value does not
  // cover, so this card differs and is sent while the other is not.
  type("rb-ex-" + exercises[1].id + "-name", "Row");
  const auto sent = page.changedSince(renderRegions(host_->render()));
  ASSERT_EQ(sent.size(), 1u) << "the card's title shows the name";
  EXPECT_EQ(sent[0].id, "rb-ex-" + exercises[1].id);

  // A change beyond the typing sends the card with every value as typed.
  screen.click(screen.getById("rb-set-" + exercises[0].sets[0].id + "-duplicate"));
  const auto again = page.changedSince(renderRegions(host_->render()));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0].html.find("value=\"1012\""), std::string::npos);
  EXPECT_NE(again[0].html.find("value=\"40 kg\""), std::string::npos);
}

// The page writes each keystroke of an exercise's name into its card's title
// before the interface answers: the title the interface renders must be the
// one the page wrote, or the card would flicker between the two.
TEST_F(RoutineBuilderScreenTest, TheCardTitleIsWhatThePageEchoesFromTheName) {
  auto& screen = open();
  addDay("A", "1");
  screen.click(screen.getByRole("button", "Add Exercise"));
  screen.click(screen.getByRole("button", "Add Exercise"));
  const auto exercise = builder_->workingCopy().days[0].exercises[1];
  const std::string nameId = "rb-ex-" + exercise.id + "-name";
  // The texts stand for the cases where the two titles could differ: empty, ordinary, blanks only,
  // and characters that mean something in HTML.
  for (const std::string typed : {"", "Row", "  ", "Row <b>&amp;"}) {
    SCOPED_TRACE(typed);
    screen.fill(screen.getById(nameId), typed);
    const Node& field = screen.getById(nameId);
    // The field itself tells the page which element repeats its text and what to show there when
    // it is empty.
    const std::string* echoedIn = field.attribute("data-echoed-in");
    const std::string* whenEmpty = field.attribute("data-echo-when-empty");
    ASSERT_TRUE(echoedIn && whenEmpty);
    // The second card is used so that its number has to come from its position and cannot be a
    // fixed 1.
    EXPECT_EQ(*whenEmpty, "Exercise 2");
    // Only a truly empty name gives "Exercise 2". Two spaces are shown as two spaces, because the
    // page copies the text without trimming it.
    EXPECT_EQ(screen.getById(*echoedIn).textContent(), typed.empty() ? *whenEmpty : typed);
  }
}

// The card already there has the same inputs as before and must not be sent again, or adding to a
// long day would cost more with each exercise.
TEST_F(RoutineBuilderScreenTest, AddingAnExerciseSendsTheListsAndTheNewCardOnly) {
  auto& screen = open();
  addDay("A", "1");
  screen.click(screen.getByRole("button", "Add Exercise"));
  RegionMemory page;
  page.changedSince(renderRegions(host_->render()));

  screen.click(screen.getByRole("button", "Add Exercise"));
  const auto added = builder_->workingCopy().days[0].exercises.back();
  std::vector<std::string> sent;
  for (const auto& region : page.changedSince(renderRegions(host_->render())))
    sent.push_back(region.id);
  // The order is part of the check: the lists come before the card that stands inside them.
  EXPECT_EQ(sent, (std::vector<std::string>{"rb-days-list", "rb-cards", "rb-ex-" + added.id}));
}

// The heading follows the address, which names a routine, although nothing was found to fill the
// form.
TEST_F(RoutineBuilderScreenTest, ARoutineThatDoesNotExistGivesTheEmptyCopyAndNoMessage) {
  auto& screen = open("no-such-routine");
  EXPECT_EQ(screen.getByRole("heading", "Edit Routine").tag(), "h1");
  EXPECT_EQ(screen.valueOf(screen.getByLabel("Routine Name")), "");
  EXPECT_EQ(screen.getById("rb-add-day").textContent(), "Add Day");
  // The failure is kept in the routine store's state, and the builder must not repeat it as a
  // toast.
  EXPECT_EQ(view_->stores().routines.state().error, "Routine not found");
  EXPECT_EQ(view_->toaster().size(), 0u);
}

TEST_F(RoutineBuilderScreenTest, DeletingTheRoutineAsksThenLeavesForTheList) {
  storeRoutine();
  auto& screen = open("r-1");
  screen.click(screen.getByRole("button", "Delete Routine"));
  const Node& question = screen.getByRole("dialog", "Delete Routine");
  EXPECT_NE(question.textContent().find(
                "Are you sure you want to delete this routine? This action cannot be undone."),
            std::string::npos);
  screen.click(screen.getByRole("button", "Cancel"));
  // The condition leaves out rows marked as deleted, so the count stays 1 after cancelling and
  // becomes 0 after the real deletion.
  EXPECT_EQ(mirrorRows("routines WHERE deleted_at IS NULL"), 1u);

  screen.click(screen.getByRole("button", "Delete Routine"));
  // Looks inside the dialog, so that a button of the same name elsewhere on the page cannot be
  // taken for the confirmation.
  screen.click(screen.within(screen.getByRole("dialog")).getByRole("button", "Delete"));
  settle();
  EXPECT_EQ(mirrorRows("routines WHERE deleted_at IS NULL"), 0u);
  EXPECT_TRUE(toastShown("Routine deleted successfully"));
  ASSERT_FALSE(historyMessages().empty());
  // Replaces the address, so that going back does not lead to the routine just deleted.
  EXPECT_EQ(historyMessages().back()["mode"], "replace");
  EXPECT_EQ(historyMessages().back()["path"], "/routines");
}

TEST_F(RoutineBuilderScreenTest, DeletingADayOrAnExerciseAsksFirst) {
  storeRoutine();
  auto& screen = open("r-1");
  // Only one exercise is stored, so there is a single Remove button to find.
  screen.click(screen.getByRole("button", "Remove"));
  EXPECT_NE(screen.getByRole("dialog", "Remove")
                .textContent()
                .find("Are you sure you want to delete this exercise?"),
            std::string::npos);
  screen.click(screen.within(screen.getByRole("dialog")).getByRole("button", "Delete"));
  EXPECT_TRUE(builder_->workingCopy().days[0].exercises.empty());

  screen.click(screen.getById("rb-day-d-2"));
  EXPECT_EQ(builder_->selectedDay(), 1u);
  screen.click(screen.getById("rb-day-d-2-delete"));
  EXPECT_NE(screen.getByRole("dialog", "Delete Day")
                .textContent()
                .find("Are you sure you want to delete this day and all its exercises?"),
            std::string::npos);
  screen.click(screen.within(screen.getByRole("dialog")).getByRole("button", "Delete"));
  ASSERT_EQ(builder_->workingCopy().days.size(), 1u);
  // The deleted day was at index 1, and with one day left that index is past the end, so the
  // selection must move to 0.
  EXPECT_EQ(builder_->selectedDay(), 0u);
  EXPECT_TRUE(builder_->hasUnsavedWork());
  // Both deletions changed the working copy alone; the stored days remain until the trainer saves.
  EXPECT_EQ(mirrorRows("routine_days WHERE deleted_at IS NULL"), 2u);  // nothing saved yet
}

// These labels are chosen by a type or a rating value, so the test reads each one as shown, in
// order, to catch a value that has no text.
TEST_F(RoutineBuilderScreenTest, TextsBuiltFromTypesAndRatingsAllResolve) {
  auto& screen = open();
  addDay("A", "1");
  screen.click(screen.getByRole("button", "Add Exercise"));
  const auto& tree = screen.tree();
  // Collects the texts of a chooser's options in page order, so the order is compared too.
  const auto options = [&](const std::string& selectId) {
    std::vector<std::string> texts;
    for (const auto& option : tree.findById(selectId)->children())
      texts.push_back(option.textContent());
    return texts;
  };
  EXPECT_EQ(options("rb-progression"),
            (std::vector<std::string>{"Hypertrophy", "Strength", "Endurance", "Power", "Custom"}));
  const auto& row = builder_->workingCopy().days[0].exercises[0].sets[0];
  EXPECT_EQ(options("rb-set-" + row.id + "-type"),
            (std::vector<std::string>{"Warm-up", "Working", "Drop Set", "Back-off"}));
  // The first option, the dash, stands for a set without a rating.
  EXPECT_EQ(options("rb-set-" + row.id + "-rpe"),
            (std::vector<std::string>{"—", "5", "6", "7", "8", "9", "10"}));
  for (const auto* line : {"RPE 5: Moderate", "RPE 6: 4+ reps left", "RPE 7: 3 reps left",
                           "RPE 8: 2 reps left", "RPE 9: 1 rep left", "RPE 10: Max effort"}) {
    EXPECT_NE(screen.queryByText(line), nullptr) << line;
  }
  // The class of a line gives its colour, which grows more urgent with the rating: success at 6,
  // warning at 8 and danger at 10.
  const auto tone = [&](const std::string& text) {
    return *screen.getByText(text).attribute("class");
  };
  EXPECT_EQ(tone("RPE 6: 4+ reps left"), "rb-rpe--success");
  EXPECT_EQ(tone("RPE 8: 2 reps left"), "rb-rpe--warning");
  EXPECT_EQ(tone("RPE 10: Max effort"), "rb-rpe--danger");
  EXPECT_NE(screen.queryByText("Exercise 1"), nullptr);
  // A new exercise has no name and three sets rated 7, which gives both the numbered title and
  // this summary.
  EXPECT_NE(screen.queryByText("3 sets @ RPE 7"), nullptr);
}

// Opened without a routine id, the builder is not editing a stored routine, so it shows none of
// the three buttons.
TEST_F(RoutineBuilderScreenTest, ExportsAreOfferedOnlyWhileEditing) {
  auto& screen = open();
  for (const char* label : {"Export CSV", "Export Excel", "Print"})
    EXPECT_EQ(screen.queryByRole("button", label), nullptr) << label;
}

TEST_F(RoutineBuilderScreenTest, ExportsTheWorkingCopyAsTypedWhereTheTrainerChose) {
  storeRoutine();
  auto& screen = open("r-1");
  // Neither this name nor the reps below are saved before exporting, so finding them in the files
  // proves that the working copy was exported and not the stored routine.
  screen.fill(screen.getByLabel("Routine Name"), "Strength =B");
  screen.click(screen.getById("rb-ex-e-1-toggle"));
  // The comma is deliberate: in the CSV file the value must still be read back as one cell.
  screen.fill(screen.getById("rb-set-s-2-reps"), "6, 8");
  kovra::testing::TempDirectory dir;

  const auto workbook = dir.path() / "chosen.xlsx";
  // The answer to the file dialog has to be in place before the click that opens it.
  app_.shell.answerDialogsWith(true, std::vector<std::string>{workbook.string()});
  screen.click(screen.getByRole("button", "Export Excel"));
  settle();
  EXPECT_TRUE(toastShown("Saved chosen.xlsx"));
  const auto read = exports::testing::readExported("workbook", workbook);
  EXPECT_EQ(read["sheets"], json::array({"Strength =B"}));
  // The workbook keeps numbers as numbers and leaves an empty weight as null, while reps stay text
  // because they may read "6, 8".
  EXPECT_EQ(read["rows"], json::parse(R"j([
    ["Day", "Exercise", "Set", "Type", "Reps", "Weight", "RPE", "Rest (s)", "Notes"],
    ["Push · Monday", "Bench Press", 1, "Warm-up", "12", null, 6, 60],
    ["Push · Monday", "Bench Press", 2, "Working", "6, 8", null, 8, 120],
    ["Push · Monday", "Bench Press", 3, "Working", "8", null, 8, 120]
  ])j"));

  const auto csv = dir.path() / "chosen.csv";
  app_.shell.answerDialogsWith(true, std::vector<std::string>{csv.string()});
  screen.click(screen.getByRole("button", "Export CSV"));
  settle();
  EXPECT_TRUE(toastShown("Saved chosen.csv"));
  EXPECT_EQ(
      exports::testing::readExported("csv", csv)["rows"][2],
      json::array({"Push · Monday", "Bench Press", "2", "Working", "6, 8", "", "8", "120", ""}));
  // Exporting is not editing.
  EXPECT_EQ(builder_->workingCopy().name, "Strength =B");
  // Two exports, two files: nothing else, such as a half-written file, may be left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(RoutineBuilderScreenTest, AnExportThatCannotBeWrittenSaysSoAndLeavesNothing) {
  storeRoutine();
  auto& screen = open("r-1");
  kovra::testing::TempDirectory dir;
  // The folder "gone" does not exist, so the dialog succeeds and the writing after it fails.
  app_.shell.answerDialogsWith(true,
                               std::vector<std::string>{(dir.path() / "gone" / "x.xlsx").string()});
  screen.click(screen.getByRole("button", "Export Excel"));
  settle();
  EXPECT_TRUE(toastShown("Something went wrong. Please try again."));
  EXPECT_FALSE(toastShown("Saved"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  // Cancelling the dialog is no failure.
  app_.shell.answerDialogsWith(false, std::nullopt);
  // The trainer closes the dialog without choosing a place, so there is no path to write to and
  // the folder stays empty.
  screen.click(screen.getByRole("button", "Export CSV"));
  settle();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Puts a client on the routine without saving, so the printed sheet has to take both the client
// and the rest from the working copy.
TEST_F(RoutineBuilderScreenTest, PrintSendsTheSheetWithTheClientsNameUnderTheTitle) {
  storeRoutine();
  exec(
      "INSERT INTO profiles (id, email, full_name, role, created_at, updated_at) VALUES "
      "('c-1', 'ana@example.com', 'Ana <López>', 'client', 1700000000, '2024-01-01')");
  // The active link between trainer and client is what puts the client in the chooser used below.
  exec(
      "INSERT INTO professional_clients (id, professional_id, client_id, status, service_type, "
      "invited_at) VALUES ('pc-1', 'u-1', 'c-1', 'active', 'training', 1700000000)");
  auto& screen = open("r-1");
  screen.selectOption(screen.getById("rb-client"), "c-1");
  screen.click(screen.getByRole("button", "Print"));
  const auto printed = postedOfType("print");
  ASSERT_EQ(printed.size(), 1u);
  const std::string html = printed[0]["html"];
  EXPECT_NE(html.find("<h1 class=\"print-sheet__title\">Strength A</h1>"), std::string::npos);
  // The angle brackets in the client's name must arrive escaped, or the printed page would treat
  // part of the name as a tag.
  EXPECT_NE(html.find("Ana &lt;López&gt;"), std::string::npos) << html;
  // The three sets share one cell for their day or exercise, which therefore spans three rows.
  EXPECT_NE(html.find("rowspan=\"3\""), std::string::npos);
  EXPECT_NE(html.find("<td>120s</td>"), std::string::npos);
}

// A link that is no longer active would drop the client from the choices. The routine's own client
// has to be offered all the same, or the chooser would show a different one from the one stored.
TEST_F(RoutineBuilderScreenTest, ARoutineOfAClientNoLongerActiveStillShowsThatClient) {
  storeRoutine();
  exec(
      "INSERT INTO profiles (id, email, full_name, role, created_at, updated_at) VALUES "
      "('c-1', 'ana@example.com', 'Ana Ruiz', 'client', 1700000000, '2024-01-01')");
  exec(
      "INSERT INTO professional_clients (id, professional_id, client_id, status, service_type, "
      "invited_at) VALUES ('pc-1', 'u-1', 'c-1', 'inactive', 'training', 1700000000)");
  // Assigns the client in the stored row, as the routine would have kept it from the time when the
  // link was active.
  exec("UPDATE routines SET client_id = 'c-1' WHERE id = 'r-1'");
  auto& screen = open("r-1");
  const Node& chooser = screen.getById("rb-client");
  EXPECT_EQ(screen.valueOf(chooser), "c-1");
  // Gathers the options marked as selected, so the check also fails if a second one, such as the
  // empty choice, is marked too.
  std::vector<std::string> selected;
  for (const Node& option : chooser.children()) {
    if (option.attribute("selected"))
      selected.push_back(option.textContent());
  }
  EXPECT_EQ(selected, std::vector<std::string>{"Ana Ruiz"});
  // Adding that client to the choices belongs to showing the routine and must not count as an
  // edit.
  EXPECT_FALSE(builder_->hasUnsavedWork());
}

}  // namespace
}  // namespace kovra::ui::screens
