/*
 * Drives the client detail screen inside a signed-in trainer's window: rows are written with SQL,
 * the screen is opened for one client id, and the checks read the drawn tree, the database, the
 * toasts and the recorded navigation. Exports land in a list instead of a file, because the helper
 * that opens the screen hands it a recording callback. A click only starts a change to a routine;
 * settle() lets it finish, so the database checks come after it. Expected dates rest on the fixed
 * clock and on the UTC zone held while a test object lives.
 */
#include "ui/screens/client_detail/client_detail_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "base/async/testing/run_until.h"
#include "ui/app/application_view.h"
#include "ui/screens/testing/signed_in_screen_fixture.h"
#include "ui/stores/seen_hard_ratings.h"
#include "ui/testing/screen.h"

namespace kovra::ui::screens {
namespace {

using backend::testing::FakeTransport;
using nlohmann::json;

// The virtual clock starts at 2023-11-14T22:13:20Z, a Tuesday.
constexpr std::int64_t kMonday10h = 1'699'869'600;    // 2023-11-13T10:00Z
// Shares its calendar day with the next constant, so two logs can fall on one training day.
constexpr std::int64_t kTuesday08h = 1'699'948'800;   // 2023-11-14T08:00Z
constexpr std::int64_t kTuesday18h = 1'699'984'800;   // 2023-11-14T18:00Z
// Inside the seven days ending today but before this week's Monday, so it shows on the day strip
// without counting as a session of this week.
constexpr std::int64_t kThursday12h = 1'699'531'200;  // 2023-11-09T12:00Z, five days ago
// One day too old for the strip, which starts on Wednesday the 8th when today is Tuesday the 14th.
constexpr std::int64_t kLastTuesday = 1'699'358'400;  // 2023-11-07T12:00Z, seven days ago

// Holds the process in UTC while it lives and puts the earlier zone back afterwards. Day
// boundaries and weekday names follow the local zone, so without it the expected days would vary
// with the machine running the tests.
class UtcZone {
 public:
  UtcZone() {
    // The text is copied into a string before setenv runs, since the pointer from getenv may stop
    // being valid once the environment changes.
    if (const char* previous = std::getenv("TZ"))
      previous_ = previous;
    setenv("TZ", "UTC", 1);
    // The C library keeps its own zone state; tzset makes it read the changed variable, here and
    // again after the restore.
    tzset();
  }
  ~UtcZone() {
    // An unset variable is put back as unset, not as an empty string, because the C library treats
    // the two differently.
    if (previous_)
      setenv("TZ", previous_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at construction.
  std::optional<std::string> previous_;
};

// One call of the export callback, kept so a test can check the format, the rows and the names
// after the click.
struct Export {
  exports::ExportFormat format;
  std::vector<exports::TrainingHistoryRow> rows;
  std::string clientName;
  std::string fileName;
};

// A signed-in trainer's window over a scripted backend with the client
// detail driven on its own beside the window's toasts.
class ClientDetailScreenTest : public testing::SignedInScreenTest {
 protected:
  // Opens the screen for this client id through the fixture's own open(), with the id supplied as
  // the route parameter. A test may call it repeatedly; detail_ then points at the newest screen,
  // so nothing read from an earlier one should be kept.
  ui::testing::Screen& open(const std::string& clientId) {
    return SignedInScreenTest::open([&](RoutedScreenContext context) {
      context.params = {{"clientId", clientId}};
      auto detail = std::make_unique<
          ClientDetailScreen>(std::move(context), [this](
                                                      exports::ExportFormat format,
                                                      std::vector<exports::TrainingHistoryRow> rows,
                                                      std::string clientName,
                                                      std::string fileName) {
        // The rows and names arrive by value and are moved into the record, so a later filter
        // change on the screen cannot alter what was captured.
        exports_.push_back({format, std::move(rows), std::move(clientName), std::move(fileName)});
      });
      // The plain pointer is taken before ownership leaves with the return value; it is valid only
      // while the fixture keeps this screen.
      detail_ = detail.get();
      return detail;
    });
  }

  std::string value(const std::string& sql) {
    const auto rows = async::blockOn(view_->services().database().select(sql));
    if (rows.empty())
      return "<none>";
    const auto& cell = rows.front().at(0);
    if (const auto* number = std::get_if<std::int64_t>(&cell))
      return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&cell))
      return *text;
    return "null";
  }
  // An absent value becomes the bare SQL keyword, so the column is really null instead of holding
  // the word as text.
  std::string quoted(const std::optional<std::string>& text) {
    return text ? "'" + *text + "'" : "NULL";
  }
  // Writes the active training relation and, unless withProfile is false, the client's profile. A
  // null name and a missing profile are different cases: the first leaves a profile row without a
  // full name, the second leaves only the relation.
  void addClient(const std::string& clientId, const std::optional<std::string>& name,
                 const std::string& trainer = "u-1",
                 const std::optional<std::string>& gym = std::nullopt, bool shares = true,
                 bool withProfile = true) {
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, gym_id, status, "
        "service_type, share_cross_data, invited_at, synced_at) VALUES ('rel-" +
        clientId + "', '" + trainer + "', '" + clientId + "', " + quoted(gym) + ", 'active', " +
        "'training', " + (shares ? "1" : "0") + ", 1, 1)");
    if (withProfile)
      exec("INSERT INTO profiles (id, email, full_name, role, created_at) VALUES ('" + clientId +
           "', '" + clientId + "@x.test', " + quoted(name) + ", 'client', 1)");
  }
  // Adds a routine of trainer u-1. Without a client id it is a template that can be assigned. The
  // day rows set the planned sessions: days = 4 writes r-plan-d0 to r-plan-d3 for r-plan, and the
  // summary then counts out of 4.
  void addRoutine(const std::string& id, const std::optional<std::string>& clientId,
                  const std::string& name, bool active, int days = 0) {
    exec(
        "INSERT INTO routines (id, trainer_id, client_id, name, is_active, created_at, "
        "updated_at, synced_at) VALUES ('" +
        id + "', 'u-1', " + quoted(clientId) + ", '" + name + "', " + (active ? "1" : "0") +
        ", 1, 1, 1)");
    for (int day = 0; day < days; ++day)
      exec("INSERT INTO routine_days (id, routine_id, day_name, \"order\") VALUES ('" + id + "-d" +
           std::to_string(day) + "', '" + id + "', 'Day', " + std::to_string(day) + ")");
  }
  // Adds one log. A non-empty extra is pasted in as raw SQL and must supply exactly five values in
  // column order: name snapshot, sets, reps, weight and notes.
  void addLog(const std::string& id, const std::string& clientId, std::int64_t completedAt,
              const std::string& difficulty = "medium", const std::string& extra = "") {
    exec(
        "INSERT INTO exercise_logs (id, client_id, completed_at, difficulty_level, "
        "exercise_name_snapshot, actual_sets, actual_reps, actual_weight, notes) VALUES ('" +
        id + "', '" + clientId + "', " + std::to_string(completedAt) + ", '" + difficulty + "', " +
        (extra.empty() ? "'Squat', 3, '10', '60', NULL" : extra) + ")");
  }
  // Gives the text of all toasts run together, or an empty string when the tree has no toast area,
  // so a search for a message simply fails to match.
  std::string toasts() {
    const Node* toasts = screen_->tree().findById("toasts");
    return toasts ? toasts->textContent() : "";
  }
  // Gives the text of each drawn log row, top to bottom. The "No exercise logs yet" message is
  // itself a row, so an empty result of the filter gives one entry, not none; an empty list means
  // the table body is not drawn at all.
  std::vector<std::string> logRows() {
    std::vector<std::string> rows;
    const Node* body = screen_->tree().findById("cd-logs-body");
    if (!body)
      return rows;
    for (const auto* row : screen_->within(*body).queryAllByRole("row"))
      rows.push_back(row->textContent());
    return rows;
  }

  // Built after the base fixture and before the test body runs, so the zone is already UTC when a
  // screen is opened.
  UtcZone utc_;
  std::vector<Export> exports_;
  ClientDetailScreen* detail_ = nullptr;  // owned by the fixture's routed screen
};

// Three logs fall in this week, but two share Tuesday, so the count is 2 of the 4 planned days. Of
// the two hard logs only Thursday's lies within the recent days, which gives one hard-rated lift.
TEST_F(ClientDetailScreenTest, AdherenceCountsThisWeekAgainstThePlanAndMarksHardDaysOnTheStrip) {
  addClient("c-ana", "Ana Díaz");
  addRoutine("r-plan", "c-ana", "Strength", true, 4);
  addLog("l-mon", "c-ana", kMonday10h);
  addLog("l-tue1", "c-ana", kTuesday08h);
  addLog("l-tue2", "c-ana", kTuesday18h);
  addLog("l-thu", "c-ana", kThursday12h, "hard");
  addLog("l-old", "c-ana", kLastTuesday, "hard");
  auto& screen = open("c-ana");

  EXPECT_EQ(screen.getByTestId("client-name").textContent(), "Ana Díaz");
  EXPECT_EQ(screen.getByTestId("adherence-summary").textContent(),
            "This week 2/4 sessions · last workout today · 1 hard-rated lift");
  std::vector<std::string> days;
  for (const auto* day : screen.within(screen.getByTestId("adherence-strip")).queryAllByRole("img"))
    days.push_back(*day->attribute("aria-label"));
  // The strip runs from six days ago to today, oldest first. Thursday reads as hard because its
  // log was rated so, and last Tuesday has no place although a log exists.
  EXPECT_EQ(days, (std::vector<std::string>{"Wed: no workout", "Thu: hard session",
                                            "Fri: no workout", "Sat: no workout", "Sun: no workout",
                                            "Mon: trained", "Tue: trained"}));

  // Opening the client marks its recent hard rating seen; the older one is not listed.
  const auto seen = stores::readSeenHardRatings(window_->storage(), "u-1");
  EXPECT_EQ(seen.at("c-ana"), std::vector<std::string>{"l-thu"});
}

// With no active routine there is no plan to count against, so the summary shows a bare 0 instead
// of a fraction. Opening a client without hard ratings leaves the stored seen list empty.
TEST_F(ClientDetailScreenTest, WithoutAnActiveRoutineOrLogsTheSummarySaysSo) {
  addClient("c-ana", "Ana Díaz");
  auto& screen = open("c-ana");
  EXPECT_EQ(screen.getByTestId("adherence-summary").textContent(),
            "This week 0 sessions · no workouts logged yet");
  EXPECT_NE(screen.queryByText("No exercise logs yet"), nullptr);
  EXPECT_EQ(screen.queryByRole("button", "Export CSV"), nullptr);
  EXPECT_TRUE(stores::readSeenHardRatings(window_->storage(), "u-1").empty());
}

TEST_F(ClientDetailScreenTest, TheDateFilterKeepsLocalDaysAndTheExportsTakeTheFilteredRows) {
  addClient("c-ana", "Ana Díaz");
  addLog("l-mon", "c-ana", kMonday10h);
  addLog("l-tue", "c-ana", kTuesday08h, "hard");
  addLog("l-thu", "c-ana", kThursday12h, "easy");
  auto& screen = open("c-ana");
  EXPECT_EQ(logRows().size(), 3u);

  screen.fill(screen.getByLabel("From date"), "2023-11-13");
  // Both ends are inclusive: the same day in From and To keeps that whole day, so the log at 10:00
  // on the 13th stays while those of the 14th and the 9th go.
  screen.fill(screen.getByLabel("To date"), "2023-11-13");
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_NE(logRows()[0].find("Nov 13, 2023"), std::string::npos);

  // A cleared To date leaves the range open at the end, so Monday's and Tuesday's logs both pass
  // and Thursday the 9th is still cut off by From.
  screen.fill(screen.getByLabel("To date"), "");
  EXPECT_EQ(logRows().size(), 2u);
  screen.click(screen.getByRole("button", "Export Excel"));
  ASSERT_EQ(exports_.size(), 1u);
  EXPECT_EQ(exports_[0].format, exports::ExportFormat::Workbook);
  EXPECT_EQ(exports_[0].fileName, "logs-Ana Díaz.xlsx");
  EXPECT_EQ(exports_[0].clientName, "Ana Díaz");
  ASSERT_EQ(exports_[0].rows.size(), 2u);
  EXPECT_EQ(exports_[0].rows[0].difficultyLevel, "hard");  // newest first

  screen.fill(screen.getByLabel("From date"), "2023-11-20");
  // The single row is the empty message, so its text is checked as well as the count.
  ASSERT_EQ(logRows().size(), 1u);
  EXPECT_EQ(logRows()[0], "No exercise logs yet");
  EXPECT_EQ(screen.queryByRole("button", "Export CSV"), nullptr);
}

TEST_F(ClientDetailScreenTest, LogsShowProgrammedAndActualValuesPerSetAndAbsentValuesAsDashes) {
  addClient("c-ana", "Ana Díaz");
  exec("INSERT INTO routine_days (id, routine_id, day_name, \"order\") VALUES ('d', 'r', 'A', 0)");
  exec(
      "INSERT INTO exercises (id, routine_day_id, name, sets, reps, weight, \"order\") VALUES "
      "('e-1', 'd', 'Bench', 3, '10', '60', 0)");
  // No name snapshot is given, so the name Bench has to come from the linked exercise, as do the
  // programmed sets, reps and weight.
  exec(
      "INSERT INTO exercise_logs (id, client_id, exercise_id, completed_at, difficulty_level, "
      "actual_sets, actual_reps, actual_weight, notes) VALUES ('l-1', 'c-ana', 'e-1', " +
      std::to_string(kTuesday08h) + ", 'medium', 3, '10', '60', '  felt <b>strong</b>  ')");
  // The reps follow 12 - 2 * set, giving 10, 8 and 6, and the third set has no weight, so both the
  // full and the weightless form of a set are covered.
  for (int set = 1; set <= 3; ++set)
    exec(
        "INSERT INTO exercise_set_logs (id, client_id, exercise_log_id, set_number, actual_reps, "
        "actual_weight, logged_at) VALUES ('s" +
        std::to_string(set) + "', 'c-ana', 'l-1', " + std::to_string(set) + ", " +
        std::to_string(12 - 2 * set) + ", " + (set == 3 ? "NULL" : "'60'") + ", 1)");
  // A log with no exercise, no snapshot and no values, whose notes are only blanks; such notes are
  // drawn as a dash, like absent ones.
  addLog("l-2", "c-ana", kMonday10h, "easy", "NULL, NULL, NULL, NULL, '   '");
  auto& screen = open("c-ana");

  const auto rows = logRows();
  ASSERT_EQ(rows.size(), 2u);
  // The cells' text is joined without separators: name, programmed values, actual values, the
  // three sets, then the difficulty.
  EXPECT_NE(rows[0].find("Bench3x10 @ 603x10 @ 60Set 1: 10 × 60Set 2: 8 × 60Set 3: 6Medium"),
            std::string::npos)
      << rows[0];
  // The tags in the notes stay visible as characters and are not turned into elements.
  EXPECT_NE(rows[0].find("felt <b>strong</b>"), std::string::npos);
  EXPECT_NE(rows[1].find("Unknownx-x-Easy—"), std::string::npos) << rows[1];

  screen.click(screen.getByRole("button", "Export CSV"));
  ASSERT_EQ(exports_.size(), 1u);
  EXPECT_EQ(exports_[0].rows[0].setsDetail, "10×60 / 8×60 / 6");
  // The dash belongs to the drawn table only; the exported row keeps a missing value as missing.
  EXPECT_EQ(exports_[0].rows[1].actualReps, std::nullopt);
}

TEST_F(ClientDetailScreenTest, ALongHistoryIsDrawnFiftyRowsAtATimeAndAFilterStartsAgain) {
  addClient("c-ana", "Ana Díaz");
  // The logs go back one hour at a time from Tuesday 18:00, so they span almost five days and
  // their order is unambiguous.
  for (int i = 0; i < 120; ++i)
    addLog("l-" + std::to_string(i), "c-ana", kTuesday18h - i * 3600);
  auto& screen = open("c-ana");
  EXPECT_EQ(logRows().size(), 50u);
  screen.click(screen.getByRole("button", "Show 50 more"));
  EXPECT_EQ(logRows().size(), 100u);
  // The button offers the smaller of 50 and what remains: 120 - 100 leaves 20. Once everything is
  // drawn it disappears.
  screen.click(screen.getByRole("button", "Show 20 more"));
  EXPECT_EQ(logRows().size(), 120u);
  EXPECT_EQ(screen.queryByRole("button", "Show 20 more"), nullptr);

  // Changing the filter drops the row limit back to 50, though 120 rows were drawn just before.
  screen.fill(screen.getByLabel("From date"), "2023-11-10");
  EXPECT_EQ(logRows().size(), 50u);
  // The exports take every filtered log, not only the rows drawn.
  screen.click(screen.getByRole("button", "Export CSV"));
  ASSERT_EQ(exports_.size(), 1u);
  // From midnight on the 10th to 18:00 on the 14th is 4 * 24 + 18 = 114 hours. With one log an
  // hour and both ends included, that makes 115.
  EXPECT_EQ(exports_[0].rows.size(), 115u);
}

// One round of the activation test; otherAfter is the is_active text expected for the routine that
// was active before.
struct ActivationCase {
  const char* name;
  std::optional<std::string> gym;
  const char* otherAfter;
};

TEST_F(ClientDetailScreenTest, ActivatingARoutineReplacesTheOtherOnlyForAGymClient) {
  const ActivationCase cases[] = {{"no gym", std::nullopt, "1"}, {"gym", "g-1", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both rounds share one database, so the rows of the previous round are removed before the
    // same ids are inserted again.
    exec("DELETE FROM routines");
    exec("DELETE FROM professional_clients");
    exec("DELETE FROM profiles WHERE id = 'c-ana'");
    addClient("c-ana", "Ana Díaz", "u-1", c.gym);
    addRoutine("r-a", "c-ana", "Push", true);
    addRoutine("r-b", "c-ana", "Pull", false);
    auto& screen = open("c-ana");
    // Only the inactive routine offers this button; the active one offers Deactivate, so the name
    // picks out r-b.
    screen.click(screen.getByRole("button", "Activate Routine"));
    settle();
    EXPECT_EQ(value("SELECT is_active FROM routines WHERE id = 'r-b'"), "1");
    // Without a gym both routines end up active; with one, activating r-b switches r-a off.
    EXPECT_EQ(value("SELECT is_active FROM routines WHERE id = 'r-a'"), c.otherAfter);
    // The row itself opens the routine when clicked, so a press on the button inside it must not
    // also count as a press on the row.
    EXPECT_TRUE(navigated_.empty()) << "the button does not open the row";
  }
}

TEST_F(ClientDetailScreenTest, DeactivatingAndOpeningRoutinesAndCreatingOneForTheClient) {
  addClient("c-ana", "Ana Díaz");
  addRoutine("r-a", "c-ana", "Push", true);
  // Belongs to the same trainer but to another client, so it is the list's filter by client that
  // has to keep it out.
  addRoutine("r-other", "c-bo", "Not hers", true);
  auto& screen = open("c-ana");
  EXPECT_EQ(screen.queryByText("Not hers"), nullptr);
  screen.click(screen.getByRole("button", "Deactivate Routine"));
  settle();
  EXPECT_EQ(value("SELECT is_active FROM routines WHERE id = 'r-a'"), "0");
  EXPECT_NE(screen.queryByRole("button", "Activate Routine"), nullptr);
  screen.click(screen.getByText("Push"));
  screen.click(screen.getByRole("button", "Create Routine"));
  // The two visits are recorded in click order, and the new routine's address carries the client
  // id so the form knows whom it is for.
  EXPECT_EQ(navigated_,
            (std::vector<std::string>{"/routines/r-a", "/routines/new?clientId=c-ana"}));
}

// Assigning hands over the template row itself under its own id, not a copy, and makes it active.
// The client has a gym, so the old plan is switched off as well.
TEST_F(ClientDetailScreenTest, AssigningATemplateGivesItToTheClientActive) {
  addClient("c-ana", "Ana Díaz", "u-1", "g-1");
  addRoutine("r-old", "c-ana", "Old plan", true);
  addRoutine("t-legs", std::nullopt, "Legs template", false);
  auto& screen = open("c-ana");
  // Nothing is chosen yet, so there is nothing to assign.
  EXPECT_TRUE(screen.getByRole("button", "Assign").attribute("disabled") != nullptr);
  screen.selectOption(screen.getByLabel("Assign Routine"), "t-legs");
  screen.click(screen.getByRole("button", "Assign"));
  settle();
  EXPECT_EQ(value("SELECT client_id FROM routines WHERE id = 't-legs'"), "c-ana");
  EXPECT_EQ(value("SELECT is_active FROM routines WHERE id = 't-legs'"), "1");
  EXPECT_EQ(value("SELECT is_active FROM routines WHERE id = 'r-old'"), "0");
  EXPECT_NE(toasts().find("Routine updated successfully"), std::string::npos);
  // No template is left to assign.
  EXPECT_EQ(screen.queryByLabel("Assign Routine"), nullptr);
  // The former template now appears among the client's own routines.
  EXPECT_NE(screen.queryByText("Legs template"), nullptr);
}

TEST_F(ClientDetailScreenTest, AssignIsBusyWhileItRunsAndASecondPressDoesNothing) {
  addClient("c-ana", "Ana Díaz");
  addRoutine("t-legs", std::nullopt, "Legs template", false);
  auto& screen = open("c-ana");
  screen.selectOption(screen.getByLabel("Assign Routine"), "t-legs");
  screen.click(screen.getByRole("button", "Assign"));
  // Checked before settle(), while the assignment is still running.
  EXPECT_NE(screen.getById("cd-assign").attribute("disabled"), nullptr);
  // A second press that left the page before it drew the busy button.
  detail_->handleEvent(UiEvent{.action = "cd:assign"});
  settle();
  const std::string shown = toasts();
  const auto first = shown.find("Routine updated successfully");
  ASSERT_NE(first, std::string::npos);
  // Searching on from just past the first match finds a second toast if the second press had
  // started another assignment.
  EXPECT_EQ(shown.find("Routine updated successfully", first + 1), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Something went wrong"), std::string::npos) << shown;
}

// The change is in the mirror already when the lists fail to reload: the
// trainer is told it worked, and Assign comes back.
TEST_F(ClientDetailScreenTest, AListThatFailsToReloadAfterAChangeDoesNotReportTheChangeAsFailed) {
  addClient("c-ana", "Ana Díaz");
  addRoutine("r-a", "c-ana", "Push", false);
  addRoutine("t-legs", std::nullopt, "Legs template", false);
  // A second template leaves something to assign after the first is used, so the Assign button is
  // still there for the last check.
  addRoutine("t-arms", std::nullopt, "Arms template", false);
  auto& screen = open("c-ana");
  // The routines can still be written, but no longer be listed.
  sql_->failSelectsContaining("FROM \"routines\"");

  screen.click(screen.getByRole("button", "Activate Routine"));
  settle();
  // This query writes the table name without quotes, so it does not match the failing text set
  // above and still reads the real row.
  EXPECT_EQ(value("SELECT is_active FROM routines WHERE id = 'r-a'"), "1");
  screen.selectOption(screen.getByLabel("Assign Routine"), "t-legs");
  screen.click(screen.getByRole("button", "Assign"));
  settle();
  EXPECT_EQ(value("SELECT client_id FROM routines WHERE id = 't-legs'"), "c-ana");
  EXPECT_NE(toasts().find("Routine updated successfully"), std::string::npos);
  EXPECT_EQ(toasts().find("Something went wrong"), std::string::npos) << toasts();
  // The busy mark has to be cleared even though the reload failed, otherwise no further template
  // could be assigned on this visit.
  EXPECT_EQ(screen.getById("cd-assign").attribute("aria-busy"), nullptr);
}

// Covers a client who exists under trainer u-2 and an id with no rows at all. Both get the same
// message, and neither the name nor the log table is drawn for the first.
TEST_F(ClientDetailScreenTest, AClientOfAnotherTrainerOrOfNobodyIsNotFound) {
  addClient("c-theirs", "Secret Person", "u-2");
  addLog("l-theirs", "c-theirs", kTuesday08h);
  for (const char* id : {"c-theirs", "c-nobody"}) {
    SCOPED_TRACE(id);
    // The recorded visits carry over between rounds, so they are cleared to let the check see this
    // round's Back alone.
    navigated_.clear();
    auto& screen = open(id);
    EXPECT_NE(screen.queryByText("Resource not found."), nullptr);
    EXPECT_EQ(screen.queryByText("Secret Person"), nullptr);
    EXPECT_EQ(screen.tree().findById("cd-logs-body"), nullptr);
    screen.click(screen.getByRole("button", "Back"));
    EXPECT_EQ(navigated_, std::vector<std::string>{"/clients"});
  }
}

TEST_F(ClientDetailScreenTest, NamesWithMarkupOrRightToLeftTextAndMissingProfilesRenderAsText) {
  addClient("c-markup", "<img src=x onerror=alert(1)>");
  addClient("c-rtl", "مريم القحطاني");
  addClient("c-ghost", std::nullopt, "u-1", std::nullopt, true, false);
  EXPECT_EQ(open("c-markup").getByTestId("client-name").textContent(),
            "<img src=x onerror=alert(1)>");
  // Looks for a real image element in the whole tree, which would exist only if the name had been
  // read as markup.
  EXPECT_TRUE(screen_->tree().findAll([](const Node& n) { return n.tag() == "img"; }).empty());
  EXPECT_EQ(open("c-rtl").getByTestId("client-name").textContent(), "مريم القحطاني");
  EXPECT_EQ(open("c-ghost").getByTestId("client-name").textContent(), "No name");
}

// Walks the card through its states by reopening the screen after each change: sharing off, no
// nutritionist, a visible plan, a failed request, and a retry that succeeds with no plans.
TEST_F(ClientDetailScreenTest, TheNutritionCardFollowsSharingTheNutritionistAndTheBackend) {
  addClient("c-private", "Pia", "u-1", std::nullopt, false);
  open("c-private");
  EXPECT_EQ(detail_->nutrition().state(), client_detail::NutritionState::SharingDisabled);
  EXPECT_NE(screen_->queryByText("Data sharing disabled"), nullptr);

  addClient("c-ana", "Ana Díaz");
  open("c-ana");
  EXPECT_EQ(detail_->nutrition().state(), client_detail::NutritionState::NoProfessional);
  EXPECT_NE(screen_->queryByText("No nutritionist assigned"), nullptr);

  // Answers by the service type in the address: only the nutrition query finds n-1, and other
  // queries on this table get an empty list.
  http_->on("GET", "/rest/v1/professional_clients", [](const backend::HttpRequest& request) {
    const bool nutrition = request.url.find("service_type=eq.nutrition") != std::string::npos;
    return backend::HttpResponse{200, {}, nutrition ? R"([{"professional_id":"n-1"}])" : "[]"};
  });
  http_->on("POST", "/rest/v1/rpc/cross_professional_name",
            FakeTransport::json(200, R"("Nora Nutri")"));
  http_->on("GET", "/rest/v1/meal_plans",
            FakeTransport::json(200, json::array({{{"id", "p1"},
                                                   {"name", "Cut"},
                                                   {"is_active", true},
                                                   {"target_calories", 2100},
                                                   {"target_protein", 160},
                                                   {"target_carbs", nullptr},
                                                   {"target_fat", 70}}})
                                         .dump()));
  auto& screen = open("c-ana");
  EXPECT_EQ(detail_->nutrition().state(), client_detail::NutritionState::Visible);
  const auto plan = screen.getByTestId("meal-plan").textContent();
  // The carbohydrate target is null in the reply and is shown as 0g, while the other targets
  // appear as sent.
  EXPECT_EQ(plan, "Cut2100 kcal · P 160g · C 0g · F 70gActive");
  EXPECT_NE(screen.queryByText("Nora Nutri"), nullptr);

  http_->on("GET", "/rest/v1/meal_plans", FakeTransport::json(500, R"({"message":"boom"})"));
  open("c-ana");
  EXPECT_EQ(detail_->nutrition().state(), client_detail::NutritionState::Error);
  // The reply is changed before the press, so the retry on the same open screen has to send a new
  // request to leave the error state. An empty list then counts as visible, with its own message.
  http_->on("GET", "/rest/v1/meal_plans", FakeTransport::json(200, "[]"));
  screen_->click(screen_->getByRole("button", "Try Again"));
  settle();
  EXPECT_EQ(detail_->nutrition().state(), client_detail::NutritionState::Visible);
  EXPECT_NE(screen_->queryByText("No meal plans yet"), nullptr);
}

}  // namespace
}  // namespace kovra::ui::screens
