// Texts typed by trainers and clients reach every screen and every export:
// on screen they stay text whatever markup they hold, and in a spreadsheet
// they stay text whatever formula they start with.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/security/hostile_trainer_window.h"
#include "tests/security/page_markup.h"
#include "tests/support/temp_directory.h"
#include "ui/export/testing/exported_file_reader.h"

namespace kovra::security {
namespace {

using native::bridge::Json;

// Texts a spreadsheet program would run rather than show.
bool startsAFormula(const Json& cell) {
  // The empty check must come before front(), which is undefined on an empty string. Numbers,
  // nulls and other non-string cells never count as formulas.
  if (!cell.is_string() || cell.get<std::string>().empty())
    return false;
  // Only the first character decides: "=2+3" and "-5" both count, while "'=2+3" does not, since
  // the apostrophe is not in the set.
  return std::string("=+-@\t\r").find(cell.get<std::string>().front()) != std::string::npos;
}

// Expects an array of rows, each an array of cells. It returns the offending texts rather than a
// bool, so a failed comparison with an empty list prints them.
std::vector<std::string> runnableCells(const Json& rows) {
  std::vector<std::string> found;
  for (const auto& row : rows) {
    for (const auto& cell : row) {
      if (startsAFormula(cell))
        found.push_back(cell.get<std::string>());
    }
  }
  return found;
}

// Matches inside a cell, so the wanted text may be part of a longer one. Callers that check a
// guard must put the leading apostrophe in `wanted`, otherwise an unguarded cell would match too.
bool holdsCell(const Json& rows, const std::string& wanted) {
  for (const auto& row : rows) {
    for (const auto& cell : row) {
      if (cell.is_string() && cell.get<std::string>().find(wanted) != std::string::npos)
        return true;
    }
  }
  return false;
}

// Hands the workbook to a Python script and parses what it prints as a JSON array of strings. This
// is a second look at the file, apart from the cell values that runnableCells examines.
std::vector<std::string> formulasIn(const std::filesystem::path& workbook) {
  const std::string script = KOVRA_WORKBOOK_FORMULAS;
  const std::string path = workbook.string();
  // The array only borrows the strings' buffers, so `script` and `path` have to outlive the spawn
  // call. The null entry ends the list.
  const char* argv[] = {"python3", script.c_str(), path.c_str(), nullptr};
  gchar* out = nullptr;
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH,
                                nullptr, nullptr, &out, nullptr, &status, nullptr);
  // Takes the buffer before the status check, so it is also released when the check throws.
  glib::GCharPtr output(out);
  // Status means something only if the process started, hence the order of the two tests. Throwing
  // keeps a failed run from looking like a workbook without formulas.
  if (!ran || !g_spawn_check_wait_status(status, nullptr))
    throw std::runtime_error("cannot read the workbook's formulas");
  return Json::parse(output.get()).get<std::vector<std::string>>();
}

class HostileText : public HostileTrainerWindow {
 protected:
  // Sends what the page sends for a click on the element with `id`.
  void clickOnPage(const std::string& id) {
    // The click is built from the attributes of the element in the last tree, so a button that is
    // missing from the page fails the test. A failed ASSERT leaves only this helper; the calling
    // test goes on.
    const ui::Node* element = window_->lastTree()->findById(id);
    ASSERT_NE(element, nullptr) << id << " is not on the page";
    const auto action = element->attribute("data-on-click");
    ASSERT_NE(action, nullptr) << id;
    // Arguments are optional and held as JSON text; an element without them sends null.
    const auto args = element->attribute("data-args");
    EXPECT_TRUE(app_.call("main", "interface|event",
                          {{"action", *action},
                           {"args", args ? Json::parse(*args) : Json()},
                           {"targetId", id}})
                    .ok);
    settle();
  }
  // Exports through the button `id`, saving where the user chose `file`.
  std::filesystem::path exportThrough(const std::string& id, const std::string& file) {
    const auto path = files_.path() / file;
    // The answer has to be in place before the click, because the click runs the export until the
    // window settles.
    app_.shell.answerDialogsWith(true, std::vector<std::string>{path.string()});
    clickOnPage(id);
    settle();
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(std::filesystem::exists(path)) << id;
    return path;
  }

  kovra::testing::TempDirectory files_;
};

struct RouteCase {
  const char* path;
  std::vector<std::string> shown;  // hostile texts the route shows, as text
};

// Two checks work against each other on each route: the HTML sent holds no live or raw markup, yet
// the tree's text holds the hostile names unchanged. Without the second, a screen that dropped the
// names would pass.
TEST_F(HostileText, EveryScreenShowsMarkupInNamesAndNotesAsText) {
  using namespace hostile;
  const RouteCase routes[] = {
      {"/clients", {kClientName}},
      {"/clients/c-0001", {kClientName, kRoutineName, kLoggedName}},
      {"/routines", {kRoutineName}},
      {"/routines/r-0001", {kDayName, kExerciseName}},
      {"/", {}},
  };
  for (const auto& route : routes) {
    // Taken before the navigation, so the patches that draw the route are among those examined.
    const std::size_t from = postedCount();
    go(route.path);
    ASSERT_EQ(window_->route(), route.path);
    const std::string html = patchedHtmlSince(from);
    // Empty HTML would pass the markup checks below without proving anything.
    ASSERT_FALSE(html.empty()) << route.path;
    EXPECT_EQ(activeMarkup(html), std::vector<std::string>{}) << route.path;
    for (const char* raw : kRawMarkup)
      EXPECT_EQ(html.find(raw), std::string::npos) << route.path << " sent raw " << raw;
    const std::string shown = window_->lastTree()->textContent();
    for (const auto& text : route.shown)
      EXPECT_NE(shown.find(text), std::string::npos) << route.path << " does not show " << text;
  }
}

// Names also reach the page through lists the trainer opens: the palette,
// the dialog that copies a routine to clients, the template choice.
TEST_F(HostileText, ThePaletteAndTheChoosersShowHostileNamesAsText) {
  using namespace hostile;
  // Inserted before the first navigation. The suffix tells this row from the routine that bears
  // the same hostile name, so the last step cannot be satisfied by that routine.
  exec(
      "INSERT INTO routines (id, trainer_id, client_id, name, is_active, created_at, updated_at, "
      "synced_at) VALUES ('t-0001', 'u-1', NULL, " +
      sqlText(kRoutineName + " template") + ", 0, 1699000000, 1699000000, 1)");
  struct Step {
    const char* route;
    std::vector<Json> events;
    std::string shown;
  };
  const Step steps[] = {
      {"/routines",
       {{{"action", "palette:open"}}, {{"action", "palette:input"}, {"value", "Ann"}}},
       kClientName},
      {"/routines",
       {{{"action", "palette:open"}}, {{"action", "palette:input"}, {"value", "Legs"}}},
       kRoutineName},
      {"/routines", {{{"action", "rt:copy"}, {"args", {{"id", kRoutineId}}}}}, kClientName},
      {"/clients/c-0001", {}, kRoutineName + " template"},
  };
  for (const auto& step : steps) {
    go(step.route);
    const std::size_t from = postedCount();
    for (const auto& event : step.events) {
      EXPECT_TRUE(app_.call("main", "interface|event", event).ok) << event.dump();
      settle();
    }
    // A step without events posts nothing after `from`, which is taken once the page is drawn, so
    // the HTML is read from the start instead.
    const std::string html = step.events.empty() ? patchedHtmlSince(0) : patchedHtmlSince(from);
    const std::string what = std::string(step.route) + " " + Json(step.events).dump();
    EXPECT_EQ(activeMarkup(html), std::vector<std::string>{}) << what;
    for (const char* raw : kRawMarkup)
      EXPECT_EQ(html.find(raw), std::string::npos) << what << " sent raw " << raw;
    // A chooser may carry the name in its text or in an attribute. Text may contain it, but an
    // attribute must equal it whole.
    bool shown = window_->lastTree()->textContent().find(step.shown) != std::string::npos;
    for (const auto& element : elementsOf(html)) {
      for (const auto& [name, value] : element.attributes)
        shown = shown || value == step.shown;
    }
    EXPECT_TRUE(shown) << what << " does not show " << step.shown;
  }
}

// Quotes in a name must not end the attribute that holds it.
TEST_F(HostileText, TheRoutineBuilderKeepsHostileNamesWholeInsideTheirAttributes) {
  go("/routines/r-0001");
  const std::string html = patchedHtmlSince(0);
  std::set<std::string> holders;
  for (const auto& element : elementsOf(html)) {
    for (const auto& [name, value] : element.attributes) {
      // Whole-value equality is the point: a quote that ended the attribute early would leave only
      // the part before it, and nothing would be inserted.
      if (value == hostile::kRoutineName || value == hostile::kExerciseName)
        holders.insert(element.tag + " " + name + "=" + value);
    }
  }
  EXPECT_TRUE(holders.contains("input value=" + hostile::kRoutineName))
      << "the routine name field holds the name as typed";
  EXPECT_TRUE(holders.contains("button aria-label=" + hostile::kExerciseName))
      << "the exercise card is labelled with the name as typed";
}

TEST_F(HostileText, TheHistoryExportsKeepFormulasAsText) {
  go("/clients/c-0001");
  const auto workbook = exportThrough("cd-export-xlsx", "history.xlsx");
  const Json book = ui::exports::testing::readExported("workbook", workbook);
  EXPECT_EQ(runnableCells(book["rows"]), std::vector<std::string>{});
  EXPECT_EQ(formulasIn(workbook), std::vector<std::string>{});
  // A lost cell would also pass the checks above, so the guarded text itself must be found. For
  // example, a tab followed by =2+3 is kept behind an apostrophe, which is then the first
  // character.
  EXPECT_TRUE(holdsCell(book["rows"], "'" + hostile::kLoggedName));
  EXPECT_TRUE(holdsCell(book["rows"], "'\t=2+3"));

  const auto csv = exportThrough("cd-export-csv", "history.csv");
  const Json table = ui::exports::testing::readExported("csv", csv);
  EXPECT_EQ(runnableCells(table["rows"]), std::vector<std::string>{});
  EXPECT_TRUE(holdsCell(table["rows"], "'" + hostile::kLoggedName));
  EXPECT_TRUE(holdsCell(table["rows"], "'\r=2+3"));
}

TEST_F(HostileText, TheRoutineExportsKeepFormulasAsText) {
  go("/routines/r-0001");
  const auto workbook = exportThrough("rb-export-xlsx", "routine.xlsx");
  const Json book = ui::exports::testing::readExported("workbook", workbook);
  EXPECT_EQ(runnableCells(book["rows"]), std::vector<std::string>{});
  EXPECT_EQ(formulasIn(workbook), std::vector<std::string>{});
  // Notes, repetitions and weight are all free text here, so each needs its own guard.
  for (const auto& guarded : {"'" + hostile::kExerciseNotes, "'" + hostile::kSetNotes,
                              "'" + hostile::kSetReps, "'" + hostile::kSetWeight})
    EXPECT_TRUE(holdsCell(book["rows"], guarded)) << guarded;

  const auto csv = exportThrough("rb-export-csv", "routine.csv");
  const Json table = ui::exports::testing::readExported("csv", csv);
  EXPECT_EQ(runnableCells(table["rows"]), std::vector<std::string>{});
  for (const auto& guarded : {"'" + hostile::kExerciseNotes, "'" + hostile::kSetNotes,
                              "'" + hostile::kSetReps, "'" + hostile::kSetWeight})
    EXPECT_TRUE(holdsCell(table["rows"], guarded)) << guarded;
}

TEST_F(HostileText, ThePrintedRoutineShowsMarkupAsText) {
  go("/routines/r-0001");
  // Taken after the page is drawn, so only messages caused by the print click are searched.
  const std::size_t from = postedCount();
  clickOnPage("rb-print");
  std::string sheet;
  for (const auto& message : postedSince(from)) {
    if (message.value("type", "") == "print")
      sheet = message.value("html", "");
  }
  ASSERT_FALSE(sheet.empty()) << "nothing was printed";
  EXPECT_EQ(activeMarkup(sheet), std::vector<std::string>{});
  for (const char* raw : hostile::kRawMarkup)
    EXPECT_EQ(sheet.find(raw), std::string::npos) << "the sheet holds raw " << raw;
  // Finding the escaped name shows that it reached the sheet, which the absence of raw markup
  // alone would not.
  EXPECT_NE(sheet.find("&lt;/script&gt;&lt;script&gt;alert(3)&lt;/script&gt;Legs"),
            std::string::npos)
      << "the routine name is the sheet's title and heading, escaped";
}

}  // namespace
}  // namespace kovra::security
