// A trainer's round through the application by keyboard alone, keys sent
// through the X server as a real keyboard sends them: sign in, write a new
// routine (Ctrl+N, its name, a day, an exercise and its reps, Ctrl+S), find
// it in the routines list and assign it to a client, open that client from
// the search palette and save their training history through the save
// dialog. Each step is checked where it lands: the backend's tables, the file.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "local-backend/tests/test_backend.h"
#include "tests/e2e/page_in_a_real_window.h"
#include "tests/e2e/shown_window.h"
#include "tests/support/temp_directory.h"
#include "tests/support/x_keyboard.h"
#include "ui/export/testing/exported_file_reader.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
namespace lb = localbackend::testing;

// Letters only: the name is typed key by key.
std::string randomWord(std::size_t length) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string word;
  for (std::size_t i = 0; i < length; ++i)
    word += static_cast<char>(letter(random));
  return word;
}

class KeyboardWalk : public testing::PageInARealWindow {
 protected:
  // Without a window manager, keys go to the window under the pointer.
  void pointInto(GtkWidget* widget) {
    gint x = 0;
    gint y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    keys_.pointAt(x + gtk_widget_get_allocated_width(widget) / 2,
                  y + gtk_widget_get_allocated_height(widget) / 2);
    runFor(100ms);
  }

  // Presses Tab (Shift+Tab when `back`) until the focus is on an element
  // whose id `wanted` accepts; that id, or "" when `limit` presses did not get there.
  std::string tabUntil(const std::function<bool(const std::string&)>& wanted, bool back = false,
                       int limit = 150) {
    for (int press = 0; press < limit; ++press) {
      if (const std::string id = focusedId(); wanted(id))
        return id;
      if (back)
        keys_.chord("Shift_L", "Tab");
      else
        keys_.press("Tab");
      runFor(40ms);
    }
    const std::string id = focusedId();
    return wanted(id) ? id : "";
  }
  bool tabTo(const std::string& id, bool back = false) {
    return !tabUntil([&](const std::string& focused) { return focused == id; }, back).empty();
  }

  bool focusComesTo(const std::string& id) {
    return runUntil([&] { return focusedId() == id; }, 10s);
  }

  // Waits until `sql` gives a row on the backend; its first value.
  std::string serverValue(const std::string& sql,
                          const std::vector<localbackend::SqlParam>& params) {
    std::string value;
    for (int attempt = 0; attempt < 240 && value.empty(); ++attempt) {
      const auto result = lb::adminSql(sql, params);
      if (result.rowCount() > 0)
        value = std::string(result.value(0, 0));
      else
        runFor(250ms);
    }
    return value;
  }

  testing::XKeyboard keys_;
};

TEST_F(KeyboardWalk, ATrainerWritesAssignsAndExportsWithTheKeyboardAlone) {
  ASSERT_TRUE(app_.waitForFirstPaint());
  ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
  runFor(500ms);
  pointInto(GTK_WIDGET(pageView()));

  // Sign in.
  ASSERT_TRUE(tabTo("login-email"));
  keys_.type(lb::kTrainerEmail);
  ASSERT_TRUE(tabTo("login-password"));
  keys_.type(lb::TestInstance::get().demoPassword);
  keys_.press("Return");
  ASSERT_TRUE(runUntil([&] { return shows("trainer-name"); }, 60s)) << "not signed in";
  ASSERT_TRUE(waitForTheStores());
  waitForTheFirstSync();

  // A new routine: its name, a day, an exercise with the reps of its first set.
  const std::string routineName = "Walk " + randomWord(8);
  keys_.chord("Control_L", "n");
  ASSERT_TRUE(
      runUntil([&] { return window().route() == "/routines/new" && byId("rb-name"); }, 20s));
  runFor(300ms);
  ASSERT_TRUE(tabTo("rb-name"));
  keys_.type(routineName);
  ASSERT_TRUE(tabTo("rb-add-day"));
  keys_.press("Return");
  ASSERT_TRUE(focusComesTo("rb-day-name")) << "the day dialog did not take the focus";
  keys_.type("Push");
  keys_.press("Return");
  ASSERT_TRUE(runUntil([&] { return byId("rb-day-name") == nullptr; }, 10s));
  ASSERT_TRUE(tabTo("rb-add-exercise"));
  keys_.press("Return");
  const auto isExerciseName = [](const std::string& id) {
    return id.starts_with("rb-ex-") && id.ends_with("-name");
  };
  ASSERT_TRUE(runUntil([&] { return isExerciseName(focusedId()); }, 10s))
      << "the new exercise's name did not take the focus";
  keys_.type("Bench Press");
  const std::string reps = tabUntil(
      [](const std::string& id) { return id.starts_with("rb-set-") && id.ends_with("-reps"); });
  ASSERT_FALSE(reps.empty()) << "no reps cell reached";
  keys_.chord("Control_L", "a");
  keys_.type("10");
  runFor(300ms);
  keys_.chord("Control_L", "s");

  const std::string routineId = serverValue(
      "SELECT id::text FROM public.routines WHERE name = $1 AND client_id IS NULL AND "
      "trainer_id = $2",
      {routineName, lb::kTrainerId});
  ASSERT_FALSE(routineId.empty()) << "the routine did not reach the server";
  EXPECT_EQ(serverValue("SELECT e.name || ' / ' || d.day_name || ' / ' || s.reps FROM "
                        "public.exercises e JOIN public.routine_days d ON d.id = e.routine_day_id "
                        "JOIN public.exercise_sets s ON s.exercise_id = e.id WHERE d.routine_id = "
                        "$1::uuid AND s.set_number = 1",
                        {routineId}),
            "Bench Press / Push / 10");
  ASSERT_TRUE(runUntil([&] { return window().route() == "/routines/" + routineId; }, 20s));

  // Found in the routines list, and assigned from there to the demo client.
  ASSERT_TRUE(tabTo("nav-routines", true));
  keys_.press("Return");
  ASSERT_TRUE(runUntil([&] { return window().route() == "/routines"; }, 10s));
  ASSERT_TRUE(runUntil([&] { return byId("rt-assign-" + routineId) != nullptr; }, 20s))
      << "the routine is not in the list";
  ASSERT_TRUE(tabTo("rt-assign-" + routineId));
  keys_.press("Return");
  ASSERT_TRUE(runUntil([&] { return byId("ra-confirm") != nullptr; }, 10s));
  std::string clientId;
  std::string clientName;
  for (const auto& relation : view_->stores().clients.state().clients) {
    if (relation.profile && relation.profile->email == lb::kClientEmail) {
      clientId = relation.client_id;
      clientName = relation.profile->full_name.value_or("");
    }
  }
  ASSERT_FALSE(clientName.empty());
  std::string box;
  for (const std::string& id : idsShown("ra-client-", "")) {
    const ui::Node* label = window()
                                .lastTree()
                                ->findAll([&](const ui::Node& node) {
                                  const std::string* target =
                                      node.isText() ? nullptr : node.attribute("for");
                                  return target && *target == id;
                                })
                                .front();
    if (label->textContent().find(clientName) != std::string::npos)
      box = id;
  }
  ASSERT_FALSE(box.empty()) << clientName << " is not offered";
  ASSERT_TRUE(tabTo(box));
  keys_.press("space");
  ASSERT_TRUE(tabTo("ra-confirm"));
  keys_.press("Return");
  EXPECT_FALSE(serverValue("SELECT id::text FROM public.routines WHERE name = $1 AND "
                           "client_id = $2::uuid",
                           {routineName, clientId})
                   .empty())
      << "the routine was not assigned on the server";
  ASSERT_TRUE(runUntil([&] { return byId("ra-confirm") == nullptr; }, 20s));

  // The client, opened from the search palette.
  keys_.chord("Control_L", "k");
  ASSERT_TRUE(focusComesTo("search-palette-input"));
  keys_.type(clientName.substr(0, clientName.find(' ')));
  runFor(500ms);
  keys_.press("Return");
  ASSERT_TRUE(runUntil([&] { return window().route() == "/clients/" + clientId; }, 10s));
  const auto& logs = view_->stores().exerciseLogs.state().exerciseLogs;
  ASSERT_TRUE(runUntil([&] { return !logs.empty() && byId("cd-export-xlsx") != nullptr; }, 30s));
  runFor(300ms);

  // Their training history, saved where the trainer types it in the save dialog.
  ASSERT_TRUE(tabTo("cd-export-xlsx"));
  keys_.press("Return");
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(runUntil(
      [&] { return (dialog = testing::shownWindowOfType("GtkFileChooserDialog")) != nullptr; },
      30s));
  runFor(500ms);
  pointInto(dialog);
  const testing::TempDirectory folder;
  const auto file = folder.path() / "walk-history.xlsx";
  keys_.chord("Control_L", "a");
  keys_.type(file.string());
  runFor(300ms);
  keys_.press("Return");
  ASSERT_TRUE(
      runUntil([&] { return testing::shownWindowOfType("GtkFileChooserDialog") == nullptr; }, 10s));
  ASSERT_TRUE(runUntil([&] { return toastSays("Saved walk-history.xlsx"); }, 30s));
  ASSERT_TRUE(std::filesystem::exists(file));
  const auto read = ui::exports::testing::readExported("workbook", file);
  EXPECT_EQ(read["sheets"][0], clientName.substr(0, 31));
  EXPECT_EQ(read["rows"].size(), logs.size() + 1);
}

}  // namespace
}  // namespace kovra
