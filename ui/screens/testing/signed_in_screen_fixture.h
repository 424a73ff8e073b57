/*
 * Builds a headless app, connects its "main" window to a scripted trainer view, and lets a test
 * put rows in the window's database before driving one screen. The constructor leaves the window
 * settled; open() then makes the screen from that window's own services and wraps it in a host
 * view which also draws the toasts. Tests seed rows with exec() or the add helpers, usually ahead
 * of open(), and read back through rows(), count(), toasts() and navigated_. toasts() needs an
 * earlier open(), since it reads the tree of the current screen.
 */
#pragma once

// A signed-in trainer's window ("u-1") over a scripted backend, with one
// routed screen driven on its own beside the window's toasts, and the mirror
// rows the lists read. Time runs on the virtual clock, whose wall time starts
// at kStart (2023-11-14T22:13:20Z).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "base/async/testing/run_until.h"
#include "native/services/sql/testing/sql_with_faults.h"
#include "native/shell/headless_app_test_fixture.h"
#include "ui/app/application_view.h"
#include "ui/app/testing/scripted_trainer_view.h"
#include "ui/screens/routed_screen.h"
#include "ui/testing/function_view.h"
#include "ui/testing/screen.h"
#include "ui/view/interface_registry.h"

namespace kovra::ui::screens::testing {

inline constexpr std::int64_t kStart = 1'700'000'000;
// In seconds, like kStart, so kStart - 2 * kDay is 1,699,827,200, the same time of day two days
// earlier.
inline constexpr std::int64_t kDay = 86'400;

class SignedInScreenTest : public ::testing::Test {
 protected:
  using Factory = std::function<std::unique_ptr<RoutedScreen>(RoutedScreenContext)>;

  // The callback fills sql_ and view_ through `this`. The connect call sits in the body, after
  // every member has been initialised, so the null initialisers of http_ and view_ cannot
  // overwrite what the callback stored.
  SignedInScreenTest()
      : registry_(*app_.app, [this](Interface& window) {
          sql_ = std::make_unique<native::sql::testing::SqlWithFaults>(window.native());
          auto view = ui::testing::scriptedTrainerView(window, http_, sql_.get());
          // Ownership goes to the caller with the return; view_ only observes.
          view_ = view.get();
          return view;
        }) {
    EXPECT_TRUE(app_.call("main", "interface|connect", {{"path", "/"}}).ok);
    settle();
    window_ = registry_.find("main");
    EXPECT_NE(window_, nullptr);
    windows_ =
        std::make_unique<windows::WindowFunctions>(window_->native(), [](const std::string&) {});
  }

  void settle() {
    // ASSERT leaves settle() alone, not its caller: the failure is recorded and the test carries
    // on from there.
    ASSERT_TRUE(async::testing::runUntilSettled(app_.clock, std::chrono::seconds(30)))
        << "a worker job never handed its result back";
  }

  ui::testing::Screen& open(const Factory& make) {
    // Released from the outside in: the Screen refers to *host_, and the host's lambdas use
    // routed_. A second open() therefore works, but a Screen& from the first one is dead
    // afterwards.
    screen_.reset();
    host_.reset();
    routed_.reset();
    auto& services = view_->services();
    // Navigation is only recorded, so a test checks the path in navigated_ and no other screen
    // opens. Params and query are empty, so a screen opened here gets nothing from its route.
    routed_ = make(RoutedScreenContext{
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
        .params = {},
        .query = {}});
    host_ = std::make_unique<ui::testing::FunctionView>(
        [this] {
          return h("div", {{"id", "host"}},
                   {routed_->render(), view_->toaster().render(view_->services().translator())})
              .asRegion();
        },
        [this](const UiEvent& event) {
          // The toaster is asked first, and the screen sees only the events it declines.
          if (!view_->toaster().handleEvent(event))
            routed_->handleEvent(event);
        });
    // Work begun while the screen was being made finishes before a Screen is built over it.
    settle();
    screen_ = std::make_unique<ui::testing::Screen>(*host_);
    return *screen_;
  }

  void exec(const std::string& sql) {
    (void)async::blockOn(view_->services().database().execute(sql));
  }
  std::vector<native::sql::SqlRow> rows(const std::string& sql) {
    return async::blockOn(view_->services().database().select(sql));
  }
  // Counts the rows returned, so pass a query that selects the rows themselves; a SELECT COUNT(*)
  // would give 1.
  std::int64_t count(const std::string& sql) { return static_cast<std::int64_t>(rows(sql).size()); }

  // A training relation of the trainer with client "c-<id>" and, unless
  // `email` is empty, the client's profile.
  void addClient(const std::string& id, const std::string& status, const std::string& name,
                 const std::string& email, const std::string& gymId = "",
                 std::int64_t invitedAt = kStart - 200'000) {
    // addClient("7", ...) writes relation "7" for client "c-7". pending_sync 0 with a synced_at
    // makes it a row that has no local edit waiting.
    exec(
        "INSERT INTO professional_clients (id, professional_id, client_id, status, "
        "service_type, invited_at, gym_id, synced_at, pending_sync) VALUES ('" +
        id + "', 'u-1', 'c-" + id + "', '" + status + "', 'training', " +
        std::to_string(invitedAt) + ", " + (gymId.empty() ? "NULL" : "'" + gymId + "'") +
        ", 1, 0)");
    // Without an email the name is ignored too; with an email but no name, the profile gets a NULL
    // full_name.
    if (!email.empty()) {
      exec("INSERT INTO profiles (id, email, full_name, role, created_at) VALUES ('c-" + id +
           "', '" + email + "', " + (name.empty() ? "NULL" : "'" + name + "'") + ", 'client', 1)");
    }
  }
  // A routine of the trainer, synchronised; `clientId` empty for a template.
  void addRoutine(const std::string& id, const std::string& name, const std::string& clientId,
                  bool active, std::int64_t createdAt = kStart - 1000) {
    // The client id is used as given, so a routine for addClient("7", ...) needs "c-7". One time
    // fills created_at, updated_at and synced_at, so the row never looks edited since its last
    // sync.
    exec(
        "INSERT INTO routines (id, trainer_id, client_id, name, is_active, created_at, "
        "updated_at, synced_at, pending_sync) VALUES ('" +
        id + "', 'u-1', " + (clientId.empty() ? "NULL" : "'" + clientId + "'") + ", '" + name +
        "', " + (active ? "1" : "0") + ", " + std::to_string(createdAt) + ", " +
        std::to_string(createdAt) + ", " + std::to_string(createdAt) + ", 0)");
  }
  void addLog(const std::string& clientId, std::int64_t completedAt,
              const std::string& difficulty = "medium") {
    // The id comes from client and time, for example "l-c-7-1700000000", so logs of one client
    // need different seconds to get different ids.
    exec("INSERT INTO exercise_logs (id, client_id, completed_at, difficulty_level) VALUES ('l-" +
         clientId + "-" + std::to_string(completedAt) + "', '" + clientId + "', " +
         std::to_string(completedAt) + ", '" + difficulty + "')");
  }
  std::string toasts() {
    const Node* toasts = screen_->tree().findById("toasts");
    return toasts ? toasts->textContent() : "";
  }

  // Members are destroyed in reverse order: screen, host and routed screen first, then the
  // registry, while sql_ and app_ still exist. Keep that order when adding members.
  native::testing::HeadlessApp app_;
  std::unique_ptr<native::sql::testing::SqlWithFaults> sql_;  // the window's mirror goes through it
  InterfaceRegistry registry_;
  Interface* window_ = nullptr;
  backend::testing::FakeTransport* http_ = nullptr;
  ApplicationView* view_ = nullptr;
  std::unique_ptr<windows::WindowFunctions> windows_;
  // Oldest first, and kept across open() calls.
  std::vector<std::string> navigated_;
  std::unique_ptr<RoutedScreen> routed_;
  std::unique_ptr<ui::testing::FunctionView> host_;
  std::unique_ptr<ui::testing::Screen> screen_;
};

}  // namespace kovra::ui::screens::testing
