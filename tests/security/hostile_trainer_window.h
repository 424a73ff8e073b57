/*
 * Starts a headless application, connects its "main" window over the bridge and fills the local
 * database with rows that tie one client, routine and log together. The constructor fixes the
 * order: connect, settle, look the window up, then seed, because the SQL helpers go through the
 * view that exists only once the window is connected. A test then moves with go() and reads what
 * that step sent by passing an earlier postedCount() to postedSince() or patchedHtmlSince(). The
 * same helpers reach the database directly, so a test can compare stored text with shown text.
 */
#pragma once

// The application's whole window, signed in as trainer "u-1" over a scripted
// backend, reached only the way a page reaches it: bridge messages. Its
// mirror holds a client, a routine and a training history whose every text
// is hostile: markup that would run in the page and formulas that would run
// in a spreadsheet.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "base/async/testing/run_until.h"
#include "native/shell/headless_app_test_fixture.h"
#include "ui/app/application_view.h"
#include "ui/app/testing/scripted_trainer_view.h"
#include "ui/view/interface_registry.h"

namespace kovra::security {

namespace hostile {
// Each would run as script if it reached the page as markup.
inline const std::string kClientName = "<img src=x onerror=alert(1)>Ann";
// The leading quote and bracket close a quoted attribute and its tag, so the svg becomes an
// element even when the text is placed inside an attribute value.
inline const std::string kClientEmail = "\"><svg onload=alert(2)>@x.test";
// A closing script tag ends the surrounding script element even in the middle of a string literal,
// so this covers text embedded in inline script.
inline const std::string kRoutineName = "</script><script>alert(3)</script>Legs";
inline const std::string kDayName = "<iframe src=javascript:alert(4)>";
// Holds no angle bracket: it leaves a double-quoted attribute and adds its own, and autofocus
// fires the handler without a click. None of the kRawMarkup fragments matches it.
inline const std::string kExerciseName = "\" autofocus onfocus=\"alert(5)";
inline const std::string kExerciseNotes = "=HYPERLINK(\"https://evil.example\",\"x\")";
// Spreadsheets may take a leading @, + or - as the start of a formula just like =, so the texts
// below cover each of these signs.
inline const std::string kSetNotes = "@SUM(1+1)*cmd|' /C calc'!A0";
inline const std::string kSetReps = "-1+1";
inline const std::string kSetWeight = "+cmd|' /C calc'!A0";
inline const std::string kLoggedName = "=1+1<b onmouseover=alert(6)>Squat</b>";
// The tab here and the carriage return below stand before the equals sign, so a check of the first
// character for = alone does not catch them.
inline const std::string kLoggedReps = "\t=2+3";
inline const std::string kLoggedWeight = "\r=2+3";
inline const std::string kLoggedNotes = "<style>*{display:none}</style>";

// What must never reach the page raw: the start of each hostile element or
// attribute.
inline const char* const kRawMarkup[] = {
    "<img src=x", "<svg onload",    "<script>alert", "</script><script>",
    "<iframe",    "<b onmouseover", "<style>",
};
}  // namespace hostile

inline constexpr const char* kClientId = "c-0001";
inline constexpr const char* kRoutineId = "r-0001";

// Text for an SQL literal.
inline std::string sqlText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    // An apostrophe is doubled, as SQL requires inside a literal. kSetNotes has two, so its middle
    // part becomes cmd|'' /C calc''!A0 and the database stores the original text.
    if (c == '\'')
      quoted += '\'';
  }
  return quoted + "'";
}

class HostileTrainerWindow : public ::testing::Test {
 protected:
  HostileTrainerWindow()
      : registry_(*app_.app, [this](ui::Interface& window) {
          // Ownership passes to the registry with the return; view_ keeps a plain pointer for the
          // helpers and must not be used after the registry is gone.
          auto view = ui::testing::scriptedTrainerView(window, http_);
          view_ = view.get();
          return view;
        }) {
    // Checks here are EXPECT, since GoogleTest's fatal assertions return from the function and
    // cannot be used in a constructor.
    EXPECT_TRUE(app_.call("main", "interface|connect", {{"path", "/"}}).ok);
    settle();
    window_ = registry_.find("main");
    EXPECT_NE(window_, nullptr);
    seedHostileMirror();
  }

  void settle() {
    // A fatal failure leaves only settle() itself; the caller carries on with its next line.
    ASSERT_TRUE(async::testing::runUntilSettled(app_.clock, std::chrono::seconds(30)))
        << "a worker job never handed its result back";
  }
  void exec(const std::string& sql) {
    (void)async::blockOn(view_->services().database().execute(sql));
  }
  std::string value(const std::string& sql) {
    const auto rows = async::blockOn(view_->services().database().select(sql));
    if (rows.empty())
      return "<none>";
    // Only the first column of the first row is read. An integer 2 comes back as "2", a text as it
    // stands, and a cell of another kind as "null", such as the notes seeded as NULL for set
    // 's-1'.
    const auto& cell = rows.front().at(0);
    if (const auto* number = std::get_if<std::int64_t>(&cell))
      return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&cell))
      return *text;
    return "null";
  }

  // Moves the window to `path` as the page's history would.
  void go(const std::string& path) {
    EXPECT_TRUE(app_.call("main", "interface|navigate", {{"path", path}, {"mode", "push"}}).ok);
    settle();
    // Moving the clock on by a second lets work that the navigation put off for up to that long
    // come due, and the second settle() runs it.
    app_.clock.advance(std::chrono::seconds(1));
    settle();
  }
  // Every message the core posted to the page since `from`.
  std::vector<native::bridge::Json> postedSince(std::size_t from) {
    std::vector<native::bridge::Json> messages;
    const auto& posted = app_.shell.window("main")->postedMessages;
    // `from` is a count taken before the step under test, so it is also the index of the first new
    // message; with nothing new the result is empty.
    for (std::size_t i = from; i < posted.size(); ++i)
      messages.push_back(native::bridge::Json::parse(posted[i]));
    return messages;
  }
  std::size_t postedCount() { return app_.shell.window("main")->postedMessages.size(); }
  // The HTML of every region patched into the page since `from`.
  std::string patchedHtmlSince(std::size_t from) {
    std::string html;
    for (const auto& message : postedSince(from)) {
      if (message.value("type", "") != "patch")
        continue;
      for (const auto& region : message["regions"])
        html += region.value("html", "");
    }
    return html;
  }

  void seedHostileMirror() {
    using namespace hostile;
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, status, service_type, "
        "share_cross_data, invited_at, accepted_at, synced_at) VALUES ('rel-1', 'u-1', " +
        sqlText(kClientId) + ", 'active', 'training', 1, 1699000000, 1699000000, 1)");
    exec("INSERT INTO profiles (id, email, full_name, role, created_at) VALUES (" +
         sqlText(kClientId) + ", " + sqlText(kClientEmail) + ", " + sqlText(kClientName) +
         ", 'client', 1)");
    exec(
        "INSERT INTO routines (id, trainer_id, client_id, name, is_active, created_at, "
        "updated_at, synced_at) VALUES (" +
        sqlText(kRoutineId) + ", 'u-1', " + sqlText(kClientId) + ", " + sqlText(kRoutineName) +
        ", 1, 1699000000, 1699000000, 1)");
    exec(
        "INSERT INTO routine_days (id, routine_id, day_name, weekday, \"order\", synced_at) "
        "VALUES ('d-1', " +
        sqlText(kRoutineId) + ", " + sqlText(kDayName) + ", 1, 0, 1)");
    exec(
        "INSERT INTO exercises (id, routine_day_id, name, sets, reps, weight, rest_seconds, notes, "
        "\"order\", synced_at) VALUES ('e-1', 'd-1', " +
        sqlText(kExerciseName) + ", 2, " + sqlText(kSetReps) + ", " + sqlText(kSetWeight) +
        ", 90, " + sqlText(kExerciseNotes) + ", 0, 1)");
    // Makes 's-1' and 's-2', matching the 2 sets of the exercise. Only the second has notes, so
    // both a missing and a hostile note are present.
    for (int set = 1; set <= 2; ++set)
      exec(
          "INSERT INTO exercise_sets (id, exercise_id, set_number, reps, target_weight, "
          "target_rpe, rest_seconds, set_type, notes, synced_at) VALUES ('s-" +
          std::to_string(set) + "', 'e-1', " + std::to_string(set) + ", " + sqlText(kSetReps) +
          ", " + sqlText(kSetWeight) + ", 8, 90, 'working', " +
          (set == 2 ? sqlText(kSetNotes) : "NULL") + ", 1)");
    // The name snapshot differs from the exercise's own name, so a test can tell which of the two
    // a page or an export used.
    exec(
        "INSERT INTO exercise_logs (id, exercise_id, client_id, completed_at, difficulty_level, "
        "actual_sets, actual_reps, actual_weight, notes, exercise_name_snapshot, synced_at) "
        "VALUES ('l-1', 'e-1', " +
        sqlText(kClientId) + ", 1699900000, 'hard', 3, " + sqlText(kLoggedReps) + ", " +
        sqlText(kLoggedWeight) + ", " + sqlText(kLoggedNotes) + ", " + sqlText(kLoggedName) +
        ", 1)");
    // The repetitions are the plain number 10 here, while weight and notes stay hostile.
    exec(
        "INSERT INTO exercise_set_logs (id, exercise_id, client_id, exercise_log_id, set_number, "
        "actual_reps, actual_weight, notes, logged_at, synced_at) VALUES ('sl-1', 'e-1', " +
        sqlText(kClientId) + ", 'l-1', 1, 10, " + sqlText(kLoggedWeight) + ", " +
        sqlText(kLoggedNotes) + ", 1699900000, 1)");
  }

  native::testing::HeadlessApp app_;
  backend::testing::FakeTransport* http_ = nullptr;
  ui::ApplicationView* view_ = nullptr;
  // Declared after app_, which it refers to, so it is built later and destroyed earlier.
  ui::InterfaceRegistry registry_;
  ui::Interface* window_ = nullptr;
};

}  // namespace kovra::security
