// The update dialog in a real window, driving the real updater against a
// local static server: a tampered archive ends in the error line with Retry
// while the installed build stays; the archive as signed is then downloaded,
// verified and swapped into a stand-in install folder, and the restart starts
// it. The dialog's screenshots go under screens/ in the working directory.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/async/testing/run_until.h"
#include "i18n/catalogs.h"
#include "native/services/updater/minisign_signer.h"
#include "native/services/updater/release_comment.h"
#include "native/services/updater/test_archive.h"
#include "native/services/updater/test_update_server.h"
#include "native/services/updater/updater.h"
#include "tests/e2e/probe_script.h"
#include "tests/support/real_window_app.h"
#include "ui/testing/screen.h"
#include "ui/update/update_prompt.h"

namespace kovra {
namespace {

using namespace std::chrono_literals;
using async::testing::runFor;
using async::testing::runUntil;
namespace fs = std::filesystem;
namespace upd = native::updater;

// publish() offers the manifest at kManifestPath and open() builds the updater's endpoint from it,
// so both have to use the same path. The archive's path goes only to the server.
constexpr const char* kManifestPath = "/updates/kovra-desktop/latest.json";
constexpr const char* kArchivePath = "/builds/tervala-kovra-0.2.0.tar.gz";

// The real updater behind the dialog; the restart starts the installed
// program and keeps what it printed.
class LocalUpdateSource final : public ui::update::UpdateSource {
 public:
  explicit LocalUpdateSource(upd::UpdaterOptions options) : updater_(std::move(options)) {}

  // The whole offer stays in offer_, because the handle returned to the dialog carries just an id
  // and the fields shown here, while the later download needs the offer itself. Without an offer
  // the result is nullopt and offer_ keeps its earlier value.
  async::Task<std::optional<ui::update::UpdateHandle>> check() override {
    auto offer = co_await updater_.check();
    if (!offer)
      co_return std::nullopt;
    offer_ = *offer;
    // The id is a constant because a single offer is held at a time; downloadAndInstall() ignores
    // the id it is given and takes offer_.
    co_return ui::update::UpdateHandle{.rid = 1,
                                       .currentVersion = offer->currentVersion,
                                       .version = offer->version,
                                       .date = offer->date,
                                       .body = offer->body,
                                       .rawJson = offer->rawJson};
  }
  // Dereferences offer_, so a check() that found an update has to come first.
  async::Task<void> downloadAndInstall(
      std::uint32_t, std::function<void(const ui::update::DownloadEvent&)> onEvent) override {
    // A copy is moved into the updater, so offer_ is still whole if the dialog asks for the
    // download again after a failure.
    upd::UpdateOffer offer = *offer_;
    co_await updater_.downloadAndInstall(std::move(offer), std::move(onEvent));
  }
  // Runs the installed program and stores its output, while the test process lives on. An empty
  // restartedInto therefore means that no restart was asked for, and a filled one tells which
  // build started.
  void restart() override { restartedInto = upd::testing::runProgram(program); }

  fs::path program;
  std::optional<std::string> restartedInto;

 private:
  upd::Updater updater_;
  std::optional<upd::UpdateOffer> offer_;
};

class UpdatePage final : public ui::View {
 public:
  // The prompt holds no window of its own: the callback lets it ask for a redraw, and render()
  // then picks up its current state.
  UpdatePage(ui::Interface& window, LocalUpdateSource& source)
      : prompt_(source, texts_, [&window] { window.invalidate(); }) {
    prompt_.mount();
  }
  ui::Node render() override {
    ui::Node page = ui::h("main", {{"id", "page"}, {"class", "app-content"}},
                          {ui::h("h1", {}, {ui::text("Dashboard")})});
    // With no dialog to show, the page is the heading alone.
    if (auto dialog = prompt_.render())
      page.append(std::move(*dialog));
    return page;
  }
  void handleEvent(const ui::UiEvent& event) override { prompt_.handleEvent(event); }
  ui::update::UpdatePrompt& prompt() { return prompt_; }

 private:
  // Declared before prompt_, whose constructor is given texts_: members are initialised in order
  // of declaration.
  i18n::Translator texts_{i18n::loadEmbeddedCatalogs(), "en"};
  ui::update::UpdatePrompt prompt_;
};

class UpdateInARealWindow : public ::testing::Test {
 protected:
  // The installed build is 0.1.3, the same version open() reports to the updater as the current
  // one.
  UpdateInARealWindow() {
    fs::create_directories("screens");
    upd::testing::makeInstalledBuild(installed_.folder, "0.1.3");
  }

  // Publishes the newer build; `tamper` flips one byte after signing.
  void publish(bool tamper) {
    // The signature is made over the untouched archive, and tampering comes after it. The server
    // then sends bytes that no longer match a signature that is itself genuine.
    std::string archive = upd::testing::buildArchive("0.2.0");
    const std::string signature = upd::base64Encode(
        upd::signBytes(key_.secret, archive,
                       upd::releaseComment("0.2.0", upd::platformKey(), 1790000000,
                                           "tervala-kovra-0.2.0.tar.gz")));
    // Flipping the lowest bit of the middle byte changes the content but not the length: 0x41
    // would become 0x40.
    if (tamper)
      archive[archive.size() / 2] ^= 0x01;
    server_.offerBuild(kManifestPath, kArchivePath,
                       {.version = "0.2.0",
                        .notes = "- Faster sync after a long time offline\n- Set types in the "
                                 "routine builder\n## Fixes\n* The dashboard remembers its filter",
                        .date = "2026-12-15T09:00:00Z",
                        .platform = upd::platformKey(),
                        .archive = archive,
                        .signature = signature});
  }

  // publish() has to run first, since the wait below needs the dialog to open by itself on an
  // offered update. The function returns void because the ASSERT macros require it.
  void open() {
    source_ = std::make_unique<LocalUpdateSource>(upd::UpdaterOptions{
        .endpoint = server_.url(kManifestPath),
        .publicKey = upd::publicKeySetting(key_.publicKey),
        .currentVersion = "0.1.3",
        .fetch = {.policy = {.allowLoopbackHttp = true}},
        .target = installed_,
    });
    // Set before the window exists, so that restart() has a path to run whenever the dialog calls
    // it.
    source_->program = installed_.folder / "tervala-kovra";
    // The window takes ownership of the page, and page_ only borrows it. The factory dereferences
    // source_, which is why source_ is created above.
    app_ = std::make_unique<testing::RealWindowApp>([this](ui::Interface& window) {
      auto page = std::make_unique<UpdatePage>(window, *source_);
      page_ = page.get();
      return page;
    });
    ASSERT_TRUE(app_->waitForFirstPaint()) << "the main window never rendered";
    // page_ stays null until the factory has run, hence the check before asking the prompt.
    ASSERT_TRUE(runUntil([&] { return page_ && page_->prompt().isOpen(); }, 20s));
    runFor(300ms);
  }

  bool shows(std::string_view text) {
    ui::testing::Screen screen(*app_->mainInterface());
    return screen.queryByText(text) != nullptr;
  }
  // The click is made by a script in the page, so its effect comes later and callers wait for it
  // with runUntil().
  void click(const std::string& id) { app_->evaluate(testing::probeCall("click.js", id)); }
  // The snapshot reports through a callback. `written` stays empty until then, so a snapshot that
  // never answers fails the comparison just as one that reports false does.
  void screenshot(const std::string& name, bool dark) {
    app_->mainInterface()->applyDocumentTheme(dark);
    runFor(400ms);
    std::optional<bool> written;
    app_->shell().snapshotWindow("main", "screens/" + name + ".png",
                                 [&written](bool ok) { written = ok; });
    runUntil([&] { return written.has_value(); }, 20s);
    EXPECT_EQ(written, std::optional<bool>(true)) << name;
  }
  // Asks the program on disk rather than the updater, so it shows what was really swapped in.
  std::string installedVersion() {
    return upd::testing::runProgram(installed_.folder / "tervala-kovra");
  }

  upd::testing::TestUpdateServer server_;
  upd::testing::TemporaryFolder folder_;
  // Built from folder_, which therefore has to be declared above it.
  upd::InstallTarget installed_{.folder = folder_.path() / "tervala-kovra"};
  upd::MinisignKeyPair key_ = upd::generateKeyPair();
  std::unique_ptr<LocalUpdateSource> source_;
  // Declared after source_ so that it is destroyed first: the page inside the window refers to
  // *source_.
  std::unique_ptr<testing::RealWindowApp> app_;
  UpdatePage* page_ = nullptr;
};

// One window for the whole story: WebKit registers the page scheme once per process.
TEST_F(UpdateInARealWindow, ATamperedBuildIsRefusedWithRetryAndTheSignedOneInstallsAndStarts) {
  publish(/*tamper=*/true);
  open();
  EXPECT_TRUE(shows("Version 0.2.0 is ready to install"));
  EXPECT_TRUE(shows("The dashboard remembers its filter"));
  screenshot("update-dialog-dark", true);
  screenshot("update-dialog-light", false);

  click("update-install");
  ASSERT_TRUE(
      runUntil([&] { return page_->prompt().phase() == ui::update::UpdatePhase::Error; }, 30s));
  runFor(1500ms);
  EXPECT_TRUE(shows("The update couldn't be installed. Please try again."));
  screenshot("update-dialog-error-dark", true);
  ui::testing::Screen screen(*app_->mainInterface());
  EXPECT_TRUE(screen.queryByRole("button", "Retry"));
  // A refusal has to leave both sides untouched: nothing was restarted, and the program in the
  // folder still prints the old version.
  EXPECT_FALSE(source_->restartedInto.has_value());
  EXPECT_EQ(installedVersion(), "0.1.3");

  // The server now sends the archive as it was signed; Retry installs it.
  publish(/*tamper=*/false);
  click("update-retry");
  // Restarting is the last step, so this one wait covers the download, the check of the signature
  // and the swap.
  ASSERT_TRUE(runUntil([&] { return source_->restartedInto.has_value(); }, 30s));
  EXPECT_EQ(*source_->restartedInto, "0.2.0");
  EXPECT_EQ(installedVersion(), "0.2.0");
}

}  // namespace
}  // namespace kovra
