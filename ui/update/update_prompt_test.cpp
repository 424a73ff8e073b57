/*
 * Runs the update dialog against a source whose answers the tests settle by hand, so every stage
 * between the check and the restart can be held still and looked at. The fixture draws the prompt
 * into a small page and passes the screen's events back to it. A typical test mounts the prompt,
 * resolves the check, clicks the install button, sends download events and then resolves or
 * rejects the installation. Results are read straight after each step, with no loop to run in
 * between. The last two tests call the percentage and release-note helpers directly, without the
 * fixture.
 */
#include "ui/update/update_prompt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/async/promise.h"
#include "base/log/log.h"
#include "i18n/catalogs.h"
#include "ui/testing/event.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"
#include "ui/update/download_progress.h"
#include "ui/update/release_notes.h"

namespace kovra::ui::update {
namespace {

using ::testing::ElementsAre;
using testing::event;
using testing::FunctionView;
using ::testing::HasSubstr;
using testing::Screen;

// Answers the prompt's calls when the test says so.
class ScriptedSource final : public UpdateSource {
 public:
  // Counts the call before waiting, so a test can see that the check began while its answer is
  // still open.
  async::Task<std::optional<UpdateHandle>> check() override {
    ++checks;
    co_return co_await checked;
  }
  async::Task<void> downloadAndInstall(std::uint32_t rid,
                                       std::function<void(const DownloadEvent&)> onEvent) override {
    // The rid is recorded before the wait, so a second attempt shows as a second entry.
    installs.push_back(rid);
    this->onEvent = std::move(onEvent);
    // Every attempt needs a new promise. Without it, a retry would wait on the one that the failed
    // attempt had already rejected.
    installed = async::Promise<void>();
    // Waits on a local copy, because a later call replaces the member while this coroutine may
    // still be suspended. Copies share their state, so settling installed from the test still
    // reaches this wait.
    async::Promise<void> waitFor = installed;
    co_await waitFor;
  }
  void restart() override {
    ++restarts;
    // The attempt is counted before the throw, so a test sees both that a restart was tried and
    // that it failed.
    if (restartFails)
      throw std::runtime_error("exec failed");
  }

  // Needs an install under way: until downloadAndInstall has stored the callback, onEvent is empty
  // and calling it throws std::bad_function_call.
  void send(DownloadEvent event) { onEvent(event); }

  async::Promise<std::optional<UpdateHandle>> checked;
  async::Promise<void> installed;
  std::function<void(const DownloadEvent&)> onEvent;
  int checks = 0;
  std::vector<std::uint32_t> installs;
  int restarts = 0;
  bool restartFails = false;
};

// The tests look for these values again: rid 7 in the recorded installs, and both versions in the
// dialog's text.
UpdateHandle offered(std::optional<std::string> notes = std::nullopt) {
  return UpdateHandle{.rid = 7,
                      .currentVersion = "0.1.3",
                      .version = "0.2.0",
                      .date = "2026-12-01T10:00:00Z",
                      .body = std::move(notes),
                      .rawJson = nullptr};
}

// Without a length the total stays unknown, and the dialog then shows no percentage.
DownloadEvent started(std::optional<std::uint64_t> length) {
  return {.kind = DownloadEvent::Kind::Started, .contentLength = length};
}
// The bytes are the size of this piece, not a running total: 333 followed by 667 makes 1000.
DownloadEvent chunk(std::uint64_t bytes) {
  return {.kind = DownloadEvent::Kind::Progress, .chunkLength = bytes};
}
DownloadEvent finished() {
  return {.kind = DownloadEvent::Kind::Finished};
}

// Member order matters here. The texts, source and log sink are declared before the prompt and so
// outlive it, while the view and screen come after it and are destroyed first. The view's
// callbacks look up prompt_ on each call, so a test can replace or reset the prompt without
// rebuilding the screen.
class UpdatePromptTest : public ::testing::Test {
 protected:
  UpdatePromptTest()
      : view_(
            [this] {
              Node page = h("main", {}, {h("p", {}, {text("Dashboard")})});
              // The prompt is null until the constructor's body runs, and again once a test resets
              // it.
              if (prompt_)
                if (auto dialog = prompt_->render())
                  page.append(std::move(*dialog));
              return page;
            },
            [this](const UiEvent& e) {
              if (prompt_)
                prompt_->handleEvent(e);
            }),
        screen_(view_) {
    prompt_ = std::make_unique<UpdatePrompt>(source_, texts_, [this] { ++invalidations_; });
  }

  // Mounting starts the check, which suspends on checked; resolving then carries it on to the open
  // dialog. A test that offers twice must first give the source a new promise.
  void offer(std::optional<std::string> notes = "- Faster sync\n## Fewer clicks") {
    prompt_->mount();
    source_.checked.resolve(std::optional<UpdateHandle>(offered(std::move(notes))));
  }
  const Node* dialog() { return screen_.queryByRole("dialog", "Update available"); }
  // The main button has a different id in different phases, so the ones it can have are tried in
  // turn.
  const Node& primary() {
    for (const char* id : {"update-install", "update-installing", "update-retry"})
      if (const Node* found = screen_.queryById(id))
        return *found;
    return screen_.getById("update-install");
  }
  const Node& later() { return screen_.getById("update-later"); }
  // Presence alone counts, as in HTML, where disabled="" disables too.
  bool disabled(const Node& node) { return node.attribute("disabled") != nullptr; }

  std::vector<std::string> logged_;
  // Declared after logged_, which its callback fills, so the sink is gone before the list is
  // destroyed.
  log::ScopedSink sink_{[this](log::Level, std::string_view line) { logged_.emplace_back(line); }};
  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  ScriptedSource source_;
  int invalidations_ = 0;
  std::unique_ptr<UpdatePrompt> prompt_;
  FunctionView view_;
  Screen screen_;
};

TEST_F(UpdatePromptTest, NoUpdateOrAFailedCheckLeavesTheDialogHidden) {
  prompt_->mount();
  EXPECT_EQ(source_.checks, 1);
  source_.checked.resolve(std::nullopt);
  EXPECT_FALSE(dialog());
  EXPECT_EQ(prompt_->phase(), UpdatePhase::Idle);

  // The first promise is already resolved and a prompt checks once per mount, so the failing case
  // needs a new promise and a new prompt. The promise is replaced before mounting, because the
  // check waits on whichever one it finds.
  source_.checked = {};
  prompt_ = std::make_unique<UpdatePrompt>(source_, texts_, [] {});
  prompt_->mount();
  source_.checked.reject(std::make_exception_ptr(std::runtime_error("endpoint answered 500")));
  EXPECT_FALSE(dialog());
  // Exactly one line for both halves of the test: finding no update logs nothing, a failed check
  // does.
  EXPECT_THAT(logged_, ElementsAre("[updater] check failed (treating as no update): endpoint "
                                   "answered 500"));
}

TEST_F(UpdatePromptTest, AFrameGoneBeforeTheCheckAnswersOpensNothing) {
  prompt_->mount();
  prompt_.reset();
  // The check resumes here with its prompt already destroyed.
  source_.checked.resolve(std::optional<UpdateHandle>(offered()));
  EXPECT_FALSE(dialog());
}

TEST_F(UpdatePromptTest, AnUpdateOpensTheDialogWithBothVersionsAndTheNotes) {
  // Two of these lines are blank and drop out, which leaves three items. The second loses its
  // indent, its marker and its trailing blanks.
  offer("- Faster sync\n  * Offline logging  \n\n## Fewer clicks\n   \n");
  ASSERT_TRUE(dialog());
  EXPECT_EQ(prompt_->phase(), UpdatePhase::Available);
  EXPECT_TRUE(screen_.queryByText("Version 0.2.0 is ready to install"));
  EXPECT_TRUE(screen_.queryByText("You're currently on 0.1.3"));
  EXPECT_TRUE(screen_.queryByText("What's new"));
  const auto items = screen_.queryAllByRole("listitem");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(screen_.queryByText("Offline logging"));
  EXPECT_TRUE(screen_.queryByRole("button", "Install and restart"));
  EXPECT_FALSE(disabled(later()));
}

TEST_F(UpdatePromptTest, BlankNotesShowNoHeading) {
  // The notes are present but yield no items, so the heading must go as well.
  offer("  \n\n");
  ASSERT_TRUE(dialog());
  EXPECT_FALSE(screen_.queryByText("What's new"));
  EXPECT_TRUE(screen_.queryAllByRole("listitem").empty());
}

TEST_F(UpdatePromptTest, LaterAndEveryWayOfClosingHideTheDialogWhenNothingRuns) {
  // Putting the update off lasts for the life of a prompt, so each way of closing gets a new one.
  // Holding the name as std::string makes the comparisons below compare text, not pointers.
  for (const std::string way : {"later", "close", "escape"}) {
    source_.checked = {};
    prompt_ = std::make_unique<UpdatePrompt>(source_, texts_, [] {});
    offer();
    ASSERT_TRUE(dialog()) << way;
    if (way == "later")
      screen_.click(later());
    else if (way == "close")
      screen_.click(screen_.getByRole("button", "Close"));
    else
      screen_.press("Escape");
    EXPECT_FALSE(dialog()) << way;
    EXPECT_TRUE(source_.installs.empty()) << way;
  }
}

TEST_F(UpdatePromptTest, InstallingDownloadsWithPercentThenInstallsThenRestarts) {
  offer();
  screen_.click(primary());
  EXPECT_EQ(prompt_->phase(), UpdatePhase::Downloading);
  EXPECT_THAT(source_.installs, ElementsAre(7u));
  EXPECT_TRUE(disabled(later()));
  EXPECT_TRUE(disabled(primary()));

  source_.send(started(1000));
  // 333 of 1000 bytes is 33.3 percent, shown as 33; the next 667 complete the total.
  source_.send(chunk(333));
  EXPECT_TRUE(screen_.queryByText("Downloading update… 33%"));
  EXPECT_EQ(*screen_.getByRole("progressbar").attribute("value"), "33");
  source_.send(chunk(667));
  EXPECT_TRUE(screen_.queryByText("Downloading update… 100%"));

  // Nothing closes it now.
  screen_.click(screen_.getByRole("button", "Close"));
  // Sent straight to the prompt, past the disabled button, so that the prompt itself has to refuse
  // it.
  prompt_->handleEvent(event("update-prompt:later"));
  screen_.press("Escape");
  EXPECT_TRUE(dialog());

  // Finished ends the download, not the installation. The restart has to wait until the task from
  // downloadAndInstall completes.
  source_.send(finished());
  EXPECT_EQ(prompt_->phase(), UpdatePhase::Installing);
  EXPECT_TRUE(screen_.queryByText("Installing…"));
  EXPECT_EQ(source_.restarts, 0);
  source_.installed.resolve();
  EXPECT_EQ(source_.restarts, 1);
}

TEST_F(UpdatePromptTest, AnUnknownTotalShowsTheFortyPercentBarWithoutAFigure) {
  offer();
  screen_.click(primary());
  source_.send(started(std::nullopt));
  source_.send(chunk(5000));
  EXPECT_TRUE(screen_.queryByText("Downloading update…"));
  EXPECT_FALSE(screen_.queryByText("Downloading update… 0%"));
  // The 40 is a fixed bar position, not derived from the 5000 bytes, which are still counted.
  EXPECT_EQ(*screen_.getByRole("progressbar").attribute("value"), "40");
  EXPECT_EQ(prompt_->progress().downloaded, 5000u);
}

TEST_F(UpdatePromptTest, AFailedInstallShowsTheErrorAndRetryRunsItAgain) {
  offer();
  screen_.click(primary());
  source_.send(started(10));
  // Rejected before any Finished event, so the phase goes from Downloading straight to Error. The
  // dialog shows a general message and the log keeps the actual reason.
  source_.installed.reject(
      std::make_exception_ptr(std::runtime_error("the archive's signature does not verify")));

  EXPECT_EQ(prompt_->phase(), UpdatePhase::Error);
  EXPECT_TRUE(screen_.queryByText("The update couldn't be installed. Please try again."));
  EXPECT_THAT(logged_.back(), HasSubstr("[updater] install failed: the archive's signature"));
  EXPECT_FALSE(disabled(later()));
  // The keyboard's focus went with the Install button; it lands on Retry.
  EXPECT_EQ(screen_.focused(), &screen_.getByRole("button", "Retry"));
  screen_.click(screen_.getByRole("button", "Retry"));
  EXPECT_EQ(prompt_->phase(), UpdatePhase::Downloading);
  EXPECT_EQ(prompt_->progress().downloaded, 0u);
  // The retry reuses the handle from the first check, hence the same rid twice.
  EXPECT_THAT(source_.installs, ElementsAre(7u, 7u));
  EXPECT_EQ(source_.restarts, 0);
}

TEST_F(UpdatePromptTest, ARestartThatFailsAfterAGoodInstallShowsTheError) {
  source_.restartFails = true;
  offer();
  screen_.click(primary());
  source_.send(finished());
  // The installation succeeds and the restart then throws, which must end in the same Error phase
  // as a failed install.
  source_.installed.resolve();
  EXPECT_EQ(source_.restarts, 1);
  EXPECT_EQ(prompt_->phase(), UpdatePhase::Error);
  EXPECT_TRUE(screen_.queryByRole("button", "Retry"));
}

TEST(DownloadPercent, RoundsCapsAndHasNoneForAnUnknownTotal) {
  struct Case {
    std::uint64_t downloaded;
    std::optional<std::uint64_t> total;
    std::optional<int> percent;
  };
  // Halves round up: 4 of 1000 is 0.4 and gives 0, 5 is 0.5 and gives 1, 335 is 33.5 and gives 34.
  // More bytes than announced stay at 100. A total of zero counts as unknown, as there is nothing
  // to divide by.
  const Case cases[] = {
      {0, 1000, 0},
      {4, 1000, 0},
      {5, 1000, 1},
      {333, 1000, 33},
      {335, 1000, 34},
      {995, 1000, 100},
      {1000, 1000, 100},
      {1500, 1000, 100},
      {1, 3, 33},
      {2, 3, 67},
      {10, std::nullopt, std::nullopt},
      {10, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(downloadPercent({.downloaded = c.downloaded, .total = c.total}), c.percent)
        << c.downloaded << " of " << (c.total ? std::to_string(*c.total) : "unknown");
  }
}

TEST(ReleaseNotes, EachLineLosesItsMarkerAndBlanksAndBlankLinesDrop) {
  // A heading marker is at most six hashes, so a seventh stays in the text as "# Seven". The
  // carriage return goes with the trailing blanks, and a line holding just a marker yields no
  // item.
  EXPECT_THAT(releaseNoteItems("- Faster sync\n## Fewer clicks\n   \n* Stars\n  -   Spaced  \n"
                               "###### Six\n####### Seven\nPlain line\r\n-\n#"),
              ElementsAre("Faster sync", "Fewer clicks", "Stars", "Spaced", "Six", "# Seven",
                          "Plain line"));
  EXPECT_TRUE(releaseNoteItems("").empty());
  EXPECT_TRUE(releaseNoteItems(" \n\t\n").empty());
}

}  // namespace
}  // namespace kovra::ui::update
