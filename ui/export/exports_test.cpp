// The save path of an export in a headless window: the native save dialog,
// the file written beside the chosen path, the toasts.

#include "ui/export/exports.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "i18n/catalogs.h"
#include "native/shell/headless_app_test_fixture.h"
#include "tests/support/temp_directory.h"
#include "ui/export/testing/exported_file_reader.h"
#include "ui/testing/function_view.h"
#include "ui/view/interface_registry.h"

namespace kovra::ui::exports {
namespace {

// Runs exports against a headless app whose one window draws the toaster. The constructor connects
// "main" and lets the loop settle before looking the window up, as the exports need a live
// Interface.
class ExportSavePath : public ::testing::Test {
 protected:
  ExportSavePath()
      : registry_(*app_.app, [this](Interface&) {
          return std::make_unique<ui::testing::FunctionView>(
              [this] { return toaster_.render(texts_); }, [](const UiEvent&) {});
        }) {
    EXPECT_TRUE(app_.call("main", "interface|connect", {{"path", "/"}}).ok);
    settle();
    window_ = registry_.find("main");
  }

  // The assertion returns from settle() alone, so a timeout marks the test failed but the calling
  // test goes on.
  void settle() {
    ASSERT_TRUE(async::testing::runUntilSettled(app_.clock, std::chrono::seconds(30)));
  }
  std::string toasts() const { return toaster_.render(texts_).textContent(); }

  std::vector<TrainingHistoryRow> rows(std::size_t count) {
    std::vector<TrainingHistoryRow> made(count);
    for (std::size_t i = 0; i < count; ++i) {
      made[i].completedAt = "2026-11-02T07:30:00.000Z";
      // Even rows, the first included, carry a name that the formula guard must change.
      made[i].exerciseName = i % 2 ? "Squat" : "=cmd";
      made[i].difficultyLevel = "easy";
    }
    return made;
  }

  // The dialog's answer has to be set before this call, because the export asks for its path at
  // once. The alive flag keeps its default, true.
  void exportHistory(ExportFormat format, std::size_t count, std::string fileName) {
    async::spawnDetached(
        exportTrainingHistory({.window = *window_, .toaster = toaster_, .texts = texts_}, format,
                              rows(count), "Ana", std::move(fileName)),
        "[test] export");
  }

  // Order matters: the registry's view reads texts_ and toaster_, so they are declared before it
  // and destroyed after it.
  native::testing::HeadlessApp app_;
  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  components::Toaster toaster_{[] {}};
  InterfaceRegistry registry_;
  Interface* window_ = nullptr;
  kovra::testing::TempDirectory dir_;
};

TEST_F(ExportSavePath, ALongHistoryShowsItsProgressUntilTheWorkbookIsSaved) {
  const auto file = dir_.path() / "logs-Ana.xlsx";
  app_.shell.answerDialogsWith(true, std::vector<std::string>{file.string()});
  exportHistory(ExportFormat::Workbook, kProgressFromRows + 1000, "logs-Ana.xlsx");
  // Checked before settling: the export has already passed the dialog and shown its first count,
  // while the write is still to be finished.
  EXPECT_NE(toasts().find("Exporting… 0 of 6000 rows"), std::string::npos) << toasts();
  settle();
  EXPECT_EQ(toasts().find("Exporting"), std::string::npos) << toasts();
  EXPECT_NE(toasts().find("Saved logs-Ana.xlsx"), std::string::npos) << toasts();
  const auto read = testing::readExported("workbook", file);
  EXPECT_EQ(read["sheets"], nlohmann::json::array({"Ana"}));
  // The 6000 history rows plus the header line make 6001.
  EXPECT_EQ(read["rows"].size(), kProgressFromRows + 1001);
  // Row 0 is the header, so row 1 is the first history row, whose name "=cmd" was guarded on the
  // way.
  EXPECT_EQ(read["rows"][1][1], "'=cmd");
}

TEST_F(ExportSavePath, AShortHistoryIsSavedWithoutProgress) {
  const auto file = dir_.path() / "history.csv";
  app_.shell.answerDialogsWith(true, std::vector<std::string>{file.string()});
  // The name offered differs from the path answered, and the toast below must show the latter.
  exportHistory(ExportFormat::Csv, 3, "logs-Ana.csv");
  EXPECT_EQ(toasts().find("Exporting"), std::string::npos);
  settle();
  EXPECT_NE(toasts().find("Saved history.csv"), std::string::npos) << toasts();
  EXPECT_EQ(testing::readExported("csv", file)["rows"].size(), 4u);
}

TEST_F(ExportSavePath, AnUnwritablePathGivesTheFailureToastAndLeavesNothing) {
  // A file where a folder should be: nothing can be written under it.
  const auto blocker = dir_.path() / "not-a-folder";
  std::ofstream(blocker) << "kept";
  // The format argument decides what is written, not the extension, so the same .xlsx path serves
  // both rounds.
  for (const auto format : {ExportFormat::Workbook, ExportFormat::Csv}) {
    app_.shell.answerDialogsWith(true,
                                 std::vector<std::string>{(blocker / "logs-Ana.xlsx").string()});
    exportHistory(format, 10, "logs-Ana.xlsx");
    settle();
    EXPECT_NE(toasts().find("Something went wrong. Please try again."), std::string::npos);
    EXPECT_EQ(toasts().find("Saved"), std::string::npos);
  }
  // The one entry left is the blocker itself, so neither round left a partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

TEST(ExportFileNames, HistoriesAreNamedAfterTheClientElseTheirId) {
  EXPECT_EQ(trainingHistoryFileName("Ana López", "c-1", "xlsx"), "logs-Ana López.xlsx");
  EXPECT_EQ(trainingHistoryFileName("", "c-1", "csv"), "logs-c-1.csv");
}

}  // namespace
}  // namespace kovra::ui::exports
