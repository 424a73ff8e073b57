// Exports from a real window against the local backend: the demo trainer
// saves a routine as a workbook and as CSV through the native save dialog,
// opens the platform's print dialog for its sheet, and from the demo
// client's page saves their last 30 days of training as a workbook. Every file is read back by
// a reader of its own. The printed sheet is rendered to a PDF page and an
// image of it (screens/print-sheet.pdf, screens/print-sheet.png).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "base/async/testing/run_until.h"
#include "base/glib/glib_ptr.h"
#include "tests/e2e/app_in_a_real_window.h"
#include "tests/e2e/shown_window.h"
#include "tests/support/temp_directory.h"
#include "ui/export/exports.h"
#include "ui/export/routine_print_sheet.h"
#include "ui/export/testing/exported_file_reader.h"
#include "ui/screens/client_detail/log_filter.h"
#include "ui/screens/routine_builder/routine_for_export.h"
#include "ui/view/html.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
using nlohmann::json;

// Answers the save dialog, once it shows, with `file`, as a trainer would.
bool saveAs(const std::filesystem::path& file) {
  GtkWidget* dialog = nullptr;
  // The predicate stores the dialog it finds, so dialog is set whenever the wait succeeds.
  if (!runUntil(
          [&] { return (dialog = testing::shownWindowOfType("GtkFileChooserDialog")) != nullptr; },
          30s))
    return false;
  // Modal, so that a second press of the export button cannot open another.
  if (!gtk_window_get_modal(GTK_WINDOW(dialog)))
    ADD_FAILURE() << "the save dialog is not modal";
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // The folder comes before the name, with a pause after it, because the chooser loads a folder
  // asynchronously.
  gtk_file_chooser_set_current_folder(chooser, file.parent_path().c_str());
  runFor(500ms);
  gtk_file_chooser_set_current_name(chooser, file.filename().c_str());
  runFor(200ms);
  // Has the same effect as pressing Save. The result says only that the dialog closed, not that
  // the file is written, so callers wait for the "Saved" toast before reading it.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  return runUntil([] { return testing::shownWindowOfType("GtkFileChooserDialog") == nullptr; },
                  10s);
}

// The document the page's print frame holds: the sheet inside the page's own paper style.
std::string printDocument(const std::string& sheetHtml) {
  // The style is cut out of the script's source so that the test prints with the same rules as the
  // page. This depends on the constant keeping exactly this spelling and on the CSS containing no
  // backtick. The marker is 19 characters long: found at 100, the CSS starts at 119 and ends
  // before the next backtick.
  std::ifstream script(std::string(KOVRA_SOURCE_DIR) + "/web/src/print_frame.js");
  std::stringstream text;
  text << script.rdbuf();
  const std::string source = text.str();
  const std::string opening = "PRINT_SHEET_CSS = `";
  const auto from = source.find(opening) + opening.size();
  const std::string css = source.substr(from, source.find('`', from) - from);
  return "<!doctype html><html><head><meta charset=\"utf-8\"><style>" + css +
         "</style></head><body>" + sheetHtml + "</body></html>";
}

// Adds signing in and a print path without a dialog to the shared window fixture. Both helpers use
// ASSERT, which leaves only the helper itself, so the tests check HasFatalFailure after calling
// them.
class ExportsInARealWindow : public testing::AppInARealWindow {
 protected:
  void signIn() {
    ASSERT_TRUE(app_.waitForFirstPaint());
    ASSERT_TRUE(runUntil([&] { return window().route() == "/login"; }, 20s));
    signInAsTheDemoTrainer();
    ASSERT_TRUE(runUntil([&] { return shows("trainer-name"); }, 60s));
    // The tests read routines and clients straight from the stores, so being signed in is not
    // enough to go on.
    ASSERT_TRUE(waitForTheStores());
  }

  // Prints the document to a PDF page with the engine's own print path, and
  // takes an image of it as laid out.
  void renderPrintedSheet(const std::string& document, const std::filesystem::path& pdf,
                          const std::filesystem::path& png) {
    // An offscreen window lays the page out like a real one without showing it. Its size sets the
    // width the sheet is laid out in for the image.
    GtkWidget* offscreen = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(offscreen), 900, 1100);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_container_add(GTK_CONTAINER(offscreen), GTK_WIDGET(view));
    gtk_widget_show_all(offscreen);
    bool loaded = false;
    // Connected before loading starts so that the end cannot be missed. The signal fires for
    // several stages, and only the finished one counts.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                       if (event == WEBKIT_LOAD_FINISHED)
                         *static_cast<bool*>(done) = true;
                     }),
                     &loaded);
    webkit_web_view_load_html(view, document.c_str(), "about:blank");
    ASSERT_TRUE(runUntil([&] { return loaded; }, 30s));
    runFor(500ms);

    bool snapped = false;
    // Carries the target file and the flag through the single data pointer. It lives on this stack
    // frame, which the callback writes through.
    struct Snapshot {
      std::filesystem::path file;
      bool* done;
    } snapshot{png, &snapped};
    // Takes the full document, so a sheet taller than the window is not cut off.
    webkit_web_view_get_snapshot(
        view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* wanted = static_cast<Snapshot*>(data);
          cairo_surface_t* surface =
              webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          // A failed snapshot gives no surface. The flag is set in either case, so the wait ends
          // even though no image was written.
          if (surface) {
            cairo_surface_write_to_png(surface, wanted->file.c_str());
            cairo_surface_destroy(surface);
          }
          *wanted->done = true;
        },
        &snapshot);
    ASSERT_TRUE(runUntil([&] { return snapped; }, 30s));

    glib::GObjectPtr<GtkPrintSettings> settings =
        glib::GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_new());
    // Printer, format and output address together send the job to a PDF file through GTK's file
    // printer.
    gtk_print_settings_set_printer(settings.get(), "Print to File");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    // A file URI can only be made from an absolute path, and the callers pass one relative to the
    // working directory.
    const glib::GCharPtr uri(
        g_filename_to_uri(std::filesystem::absolute(pdf).c_str(), nullptr, nullptr));
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    auto operation =
        glib::GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view));
    webkit_print_operation_set_print_settings(operation.get(), settings.get());
    bool printed = false;
    // The signal tells that the job ended, not that it succeeded, so the test looks at the PDF
    // file itself afterwards.
    g_signal_connect(
        operation.get(), "finished",
        G_CALLBACK(+[](WebKitPrintOperation*, gpointer done) { *static_cast<bool*>(done) = true; }),
        &printed);
    webkit_print_operation_print(operation.get());
    ASSERT_TRUE(runUntil([&] { return printed; }, 60s));
    // Destroys the view along with the window, so it has to come after printing.
    gtk_widget_destroy(offscreen);
  }

  // Must hold nothing but the exports, because the routine test counts its entries.
  kovra::testing::TempDirectory files_;
};

TEST_F(ExportsInARealWindow, ARoutineIsSavedAsWorkbookAndCsvAndPrinted) {
  signIn();
  if (HasFatalFailure())
    return;
  // A copy, so the chosen routine does not depend on what navigation does to the store.
  const auto routines = view_->stores().routines.state().routines;
  ASSERT_FALSE(routines.empty());
  const std::string routineId = routines.front().id;
  window().navigate("/routines/" + routineId);
  ASSERT_TRUE(runUntil(
      [&] {
        // The matching id makes sure that the current routine is the one navigated to and not one
        // loaded earlier.
        const auto& current = view_->stores().routines.state().currentRoutine;
        return shows("routine-builder") && byId("rb-export-xlsx") && current &&
               current->id == routineId && byId("rb-settings");
      },
      30s));
  runFor(500ms);
  const auto current = *view_->stores().routines.state().currentRoutine;
  // The expected row count is derived from the routine itself, so the demo data may change.
  // Exercises with 3 and 4 export rows give 7, and each file then has 8 rows with its header.
  const auto exported = ui::screens::routine_builder::routineForExport(
      ui::screens::routine_builder::workingCopyOf(current));
  std::size_t setRows = 0;
  for (const auto& day : exported.days)
    for (const auto& exercise : day.exercises)
      setRows += ui::exports::exportRows(exercise).size();

  const auto workbook = files_.path() / (current.name + ".xlsx");
  click("rb-export-xlsx");
  ASSERT_TRUE(saveAs(workbook));
  // The toast marks the end of the save; only then is the file read.
  ASSERT_TRUE(runUntil([&] { return toastSays("Saved " + workbook.filename().string()); }, 30s));
  const auto readWorkbook = ui::exports::testing::readExported("workbook", workbook);
  // Excel allows at most 31 characters in a sheet name, so a longer routine name is expected to be
  // cut.
  EXPECT_EQ(readWorkbook["sheets"][0], current.name.substr(0, 31));
  // With the header row frozen, the scrolling part starts at A2.
  EXPECT_EQ(readWorkbook["frozen"]["topLeftCell"], "A2");
  EXPECT_EQ(readWorkbook["rows"][0][0], "Day");
  EXPECT_EQ(readWorkbook["rows"].size(), setRows + 1);
  EXPECT_EQ(readWorkbook["header_styles"][0]["fill_color"], "FF3B82F6");

  const auto csv = files_.path() / (current.name + ".csv");
  click("rb-export-csv");
  ASSERT_TRUE(saveAs(csv));
  ASSERT_TRUE(runUntil([&] { return toastSays("Saved " + csv.filename().string()); }, 30s));
  const auto readCsv = ui::exports::testing::readExported("csv", csv);
  EXPECT_EQ(readCsv["rows"].size(), setRows + 1);
  // Both files hold the same cells, numbers aside.
  for (std::size_t row = 1; row < readCsv["rows"].size(); ++row) {
    EXPECT_EQ(readCsv["rows"][row][1], readWorkbook["rows"][row][1]);
    // The workbook holds this column as a number and the CSV as text, so the number is written out
    // first: 3 becomes "3".
    EXPECT_EQ(readCsv["rows"][row][2], readWorkbook["rows"][row][2].dump());
  }
  // Nothing but the two files was left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(files_.path()), {}), 2);

  screenshot("routine-builder-exports");
  // The engine runs the print dialog in a loop of its own: a timer of the
  // main context answers it from inside that loop.
  struct PrintDialogSeen {
    bool seen = false;
  } printDialog;
  // Looks for the dialog every 200 ms and removes itself once it has cancelled it, so nothing is
  // printed from there.
  const guint watcher = g_timeout_add(
      200,
      +[](gpointer data) -> gboolean {
        GtkWidget* dialog = testing::shownWindowOfType("GtkPrintUnixDialog");
        if (!dialog)
          return G_SOURCE_CONTINUE;
        static_cast<PrintDialogSeen*>(data)->seen = true;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
      },
      &printDialog);
  click("rb-print");
  const bool printDialogShown = runUntil([&] { return printDialog.seen; }, 30s);
  // Done before the assertion can leave the test, because the timer points at a local variable.
  // When the dialog was seen, the timer has already removed itself and its id must not be removed
  // again.
  if (!printDialogShown)
    g_source_remove(watcher);
  ASSERT_TRUE(printDialogShown) << "the print dialog never showed";
  runFor(500ms);

  // Builds the sheet from the same exported routine as the row counts and prints it separately,
  // since the dialog above was cancelled.
  const std::string document = printDocument(ui::renderHtml(ui::exports::routinePrintSheet(
      exported, std::nullopt,
      [&](std::string_view key) { return view_->services().translator().translate(key); })));
  renderPrintedSheet(document, "screens/print-sheet.pdf", "screens/print-sheet.png");
  if (HasFatalFailure())
    return;
  std::ifstream pdf("screens/print-sheet.pdf", std::ios::binary);
  // Filled with null characters, so a file that is too short or missing fails the comparison.
  std::string head(5, '\0');
  pdf.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  EXPECT_GT(std::filesystem::file_size("screens/print-sheet.png"), 1000u);
}

TEST_F(ExportsInARealWindow, TheDemoClientsLast30DaysAreSavedAsAWorkbookFromTheClientPage) {
  signIn();
  if (HasFatalFailure())
    return;
  std::string clientId;
  std::string clientName;
  // The demo client is found by email. Without a full name clientName stays empty, which would
  // also carry into the file and sheet names expected below.
  for (const auto& relation : view_->stores().clients.state().clients) {
    if (relation.profile && relation.profile->email == localbackend::testing::kClientEmail) {
      clientId = relation.client_id;
      clientName = relation.profile->full_name.value_or("");
    }
  }
  ASSERT_FALSE(clientId.empty());
  window().navigate("/clients/" + clientId);
  // A reference, so the wait below sees the logs arrive in the store.
  const auto& logs = view_->stores().exerciseLogs.state().exerciseLogs;
  ASSERT_TRUE(runUntil([&] { return !logs.empty() && byId("cd-from") != nullptr; }, 30s));

  // The last 30 days, today included, as the trainer picks them in the date filter.
  const auto since = std::chrono::system_clock::now() - std::chrono::hours(24 * 29);
  const std::time_t sinceTime = std::chrono::system_clock::to_time_t(since);
  std::tm sinceLocal{};
  localtime_r(&sinceTime, &sinceLocal);
  // The date takes ten characters plus the terminator.
  char from[16];
  std::strftime(from, sizeof from, "%Y-%m-%d", &sinceLocal);
  fill("cd-from", from);
  // The expected logs come from the store, cut at the same date as the one entered in the page.
  const auto kept = ui::screens::client_detail::logsBetween(logs, from, "");
  ASSERT_FALSE(kept.empty()) << "the demo client logged nothing in the last 30 days";
  ASSERT_TRUE(runUntil([&] { return byId("cd-export-xlsx") != nullptr; }, 10s));
  runFor(300ms);

  click("cd-export-xlsx");
  const std::string fileName = "logs-" + clientName + ".xlsx";
  const auto file = files_.path() / fileName;
  ASSERT_TRUE(saveAs(file));
  ASSERT_TRUE(runUntil([&] { return toastSays("Saved " + fileName); }, 30s));
  const auto read = ui::exports::testing::readExported("workbook", file);
  EXPECT_EQ(read["sheets"][0], clientName.substr(0, 31));
  // One row for each log plus the header. It stops the test on a mismatch, before the rows are
  // compared.
  ASSERT_EQ(read["rows"].size(), kept.size() + 1);
  std::set<std::string> dates;
  // The first column holds the date. The set ignores order and merges logs of the same day, so the
  // row count above is what catches a missing one among them.
  for (std::size_t row = 1; row < read["rows"].size(); ++row)
    dates.insert(read["rows"][row][0].get<std::string>());
  for (const auto& log : kept)
    EXPECT_TRUE(dates.contains(log.logged_at)) << log.logged_at;
}

}  // namespace
}  // namespace kovra
