#pragma once

// The application's own root view in a real window against the local
// backend, with what the end-to-end tests do in it: fill and click through
// the page, read the window's tree, count mirror rows, take screenshots
// (under screens/ in the working directory).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "local-backend/tests/test_backend.h"
#include "tests/e2e/probe_script.h"
#include "tests/support/real_window_app.h"
#include "ui/app/application_view.h"
#include "ui/session/native_session_platform.h"
#include "ui/session/session_test_support.h"
#include "ui/testing/screen.h"

namespace kovra::testing {

using namespace std::chrono_literals;

class AppInARealWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& instance = localbackend::testing::TestInstance::get();
    setenv("KOVRA_BACKEND_URL", instance.url.c_str(), 1);
    setenv("KOVRA_BACKEND_ANON_KEY", instance.anonKey.c_str(), 1);
    // No session bus: the session lives in memory and no keyring of the
    // machine running the tests is touched.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kovra-test-bus", 1);
  }

  AppInARealWindow()
      : app_([this](ui::Interface& window) {
          auto view = ui::makeApplicationView(
              window,
              std::make_unique<ui::session::testing::BrowserStandIn>(
                  std::make_unique<ui::session::NativeSessionPlatform>(window.native()), opened_));
          auto* made = static_cast<ui::ApplicationView*>(view.get());
          views_[window.windowLabel()] = made;
          if (window.windowLabel() == "main")
            view_ = made;
          return view;
        }) {
    std::filesystem::create_directories("screens");
  }
  ~AppInARealWindow() override {
    // The faults a test asked for end with it.
    localbackend::testing::BackendClient().control("DELETE", "/_kovra/faults");
  }

  ui::Interface& window() { return *app_.mainInterface(); }

  // Whether the native tree of the main window holds an element with `testId`.
  bool shows(const std::string& testId) {
    if (!app_.mainInterface() || !window().lastTree())
      return false;
    ui::testing::Screen screen(window());
    return screen.queryByTestId(testId) != nullptr;
  }

  void fill(const std::string& id, const std::string& value) {
    app_.evaluate(probeCall("fill_field.js", id, value));
  }
  void click(const std::string& id) { app_.evaluate(probeCall("click.js", id)); }
  // Chooses `value` in the select `id` as a person would.
  void choose(const std::string& id, const std::string& value) {
    app_.evaluate(probeCall("choose_option.js", id, value));
  }

  // The element in the tree last rendered, valid until the next render.
  const ui::Node* byId(const std::string& id) {
    if (!app_.mainInterface() || !window().lastTree())
      return nullptr;
    return window().lastTree()->findById(id);
  }
  // Ids of the elements of the main window whose id starts with `prefix` and
  // ends with `suffix`, in document order.
  std::vector<std::string> idsShown(const std::string& prefix, const std::string& suffix) {
    std::vector<std::string> ids;
    for (const ui::Node* node : window().lastTree()->findAll([&](const ui::Node& node) {
           const std::string* id = node.isText() ? nullptr : node.attribute("id");
           return id && id->starts_with(prefix) && id->ends_with(suffix) &&
                  id->size() > prefix.size() + suffix.size();
         })) {
      ids.push_back(*node->attribute("id"));
    }
    return ids;
  }
  std::string attributeOf(const std::string& id, const std::string& name) {
    const ui::Node* node = byId(id);
    const std::string* value = node ? node->attribute(name) : nullptr;
    return value ? *value : "";
  }

  // Whether one of the main window's toasts says `text`.
  bool toastSays(const std::string& text) {
    const auto toasts = view_->toaster().render(view_->services().translator());
    return toasts.textContent().find(text) != std::string::npos;
  }

  // Whether the window shows a dialog named `title`.
  bool asks(const std::string& title) {
    if (!app_.mainInterface() || !window().lastTree())
      return false;
    ui::testing::Screen screen(window());
    return screen.queryByRole("dialog", title) != nullptr;
  }
  void signInAsTheDemoTrainer() {
    fill("login-email", localbackend::testing::kTrainerEmail);
    fill("login-password", localbackend::testing::TestInstance::get().demoPassword);
    click("login-submit");
  }
  // Whether the main window's stores hold the trainer's clients and routines
  // (the first pull brings them) within `limit`.
  bool waitForTheStores(std::chrono::seconds limit = 90s) {
    return async::testing::runUntil(
        [&] {
          return !view_->stores().clients.state().clients.empty() &&
                 !view_->stores().routines.state().routines.empty();
        },
        limit);
  }

  void waitForTheFirstSync() {
    ASSERT_TRUE(async::testing::runUntil(
        [&] {
          const auto state = view_->services().sync().engine().getState();
          return state.lastSyncAt.has_value() && !state.isSyncing;
        },
        90s));
  }

  // Runs `sql` on the main window's mirror.
  void edit(const std::string& sql) {
    std::optional<bool> done;
    auto run = [](ui::ApplicationView& view, std::string sql,
                  std::optional<bool>& done) -> async::Task<void> {
      co_await view.services().database().execute(sql);
      done = true;
    };
    async::spawnDetached(run(*view_, sql, done), "[test] edit the mirror");
    ASSERT_TRUE(async::testing::runUntil([&] { return done.has_value(); }, 20s));
  }

  // Rows of `table` in the window's mirror.
  std::optional<long long> mirrorRows(const std::string& table) {
    std::optional<long long> rows;
    auto count = [](ui::ApplicationView& view, std::string table,
                    std::optional<long long>& out) -> async::Task<void> {
      const std::string sql = "SELECT COUNT(*) FROM " + table;
      auto result = co_await view.services().database().select(sql);
      out = std::get<std::int64_t>(result.at(0).at(0));
    };
    async::spawnDetached(count(*view_, table, rows), "[test] count rows");
    async::testing::runUntil([&] { return rows.has_value(); }, 20s);
    return rows;
  }

  void screenshot(const std::string& name) {
    std::optional<bool> written;
    app_.shell().snapshotWindow("main", "screens/" + name + ".png",
                                [&written](bool ok) { written = ok; });
    async::testing::runUntil([&] { return written.has_value(); }, 20s);
    EXPECT_EQ(written, std::optional<bool>(true)) << name;
  }

  // `name`-dark.png and `name`-light.png of the main window as it is now.
  void screenshotsInBothThemes(const std::string& name) {
    for (const auto& [theme, suffix] :
         {std::pair{ui::Theme::Dark, "-dark"}, std::pair{ui::Theme::Light, "-light"}}) {
      view_->preferences().setTheme(theme);
      async::testing::runFor(500ms);
      screenshot(name + suffix);
    }
  }

  std::vector<std::string> opened_;
  RealWindowApp app_;
  ui::ApplicationView* view_ = nullptr;                // the main window's
  std::map<std::string, ui::ApplicationView*> views_;  // by window label
};

}  // namespace kovra::testing
