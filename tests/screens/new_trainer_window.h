/*
 * Starts the application headless, opens its main window on the real root view and signs a new
 * trainer in through the backend. Control passes from SetUp to the registry, whose factory builds
 * the client, the services and the view and leaves a pointer in view_. A derived test can use
 * view_, window_, windows_ and trainerId_ once SetUp has succeeded. Nothing advances by itself:
 * replies and posted work are handled only while runUntil turns the loop.
 */
#pragma once

// A window of the application's own root view against the local backend
// instance of this test run, signed in as a trainer who signs up afresh for
// each test, for driving one screen on its own against the real server.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "backend/http/soup_transport.h"
#include "base/async/detached.h"
#include "local-backend/tests/test_backend.h"
#include "native/shell/headless_app_test_fixture.h"
#include "ui/app/application_view.h"
#include "ui/session/native_session_platform.h"
#include "ui/view/interface_registry.h"
#include "ui/windows/window_functions.h"

namespace kovra::ui::screens {

class NewTrainerWindow : public ::testing::Test {
 protected:
  // The trainer signs up as `emailPrefix`-<unique>@… named `fullName`.
  NewTrainerWindow(std::string emailPrefix, std::string fullName)
      : emailPrefix_(std::move(emailPrefix)),
        fullName_(std::move(fullName)),
        registry_(*app_.app, [this](Interface& window) {
          const auto& instance = localbackend::testing::TestInstance::get();
          auto client = std::make_unique<backend::BackendClient>(
              backend::BackendSettings{instance.url, instance.anonKey},
              std::make_unique<backend::SoupTransport>(), nullptr,
              std::make_unique<backend::MemorySessionStorage>(), backend::AuthOptions{true, false});
          auto services = std::make_unique<WindowServices>(window.native(), std::move(client), "en",
                                                           std::make_shared<NoReports>());
          auto view = std::make_unique<ApplicationView>(
              window, std::move(services),
              std::make_unique<session::NativeSessionPlatform>(window.native()));
          // The view is handed over to the caller on return; view_ only points to it and must not
          // be used after the window is gone.
          view_ = view.get();
          return view;
        }) {}

  void SetUp() override {
    using namespace std::chrono_literals;
    // Connecting the window is what makes the registry call the factory, so view_ is null before
    // this line.
    ASSERT_TRUE(app_.call("main", "interface|connect", {{"path", "/"}}).ok);
    window_ = registry_.find("main");
    ASSERT_NE(window_, nullptr);
    // Waits until the view has finished its first look for a session, before any account is made.
    ASSERT_TRUE(runUntil([this] { return !view_->auth().isLoading(); }, 30s));
    const std::string email = localbackend::testing::uniqueEmail(emailPrefix_);
    nlohmann::json metadata = {{"full_name", fullName_}, {"role", "trainer"}};
    bool signedUp = false;
    // The lambda captures nothing. Its strings are parameters by value and live in the coroutine
    // frame, while signedUp is a reference to the local that the wait below reads.
    async::spawnDetached(
        [](backend::BackendClient& client, std::string email, nlohmann::json metadata,
           bool& done) -> async::Task<void> {
          auto signUp = client.auth().signUp(email, "long-enough-pw", metadata);
          const auto answer = co_await std::move(signUp);
          // EXPECT and not ASSERT, because a failing ASSERT uses a plain return, which a coroutine
          // does not allow.
          EXPECT_TRUE(answer.ok()) << (answer ? answer->message.value_or("") : "");
          done = true;
        }(view_->services().backend(), email, metadata, signedUp),
        "[test] sign-up");
    ASSERT_TRUE(runUntil([&] { return signedUp; }, 30s));
    async::spawnDetached(view_->auth().signIn(email, "long-enough-pw"), "[test] sign-in");
    ASSERT_TRUE(runUntil([this] { return view_->auth().profile().has_value(); }, 60s));
    trainerId_ = view_->auth().profile()->id;
    windows_ =
        std::make_unique<windows::WindowFunctions>(window_->native(), [](const std::string&) {});
  }

  // Runs the loop (the backend's replies, the mirror's workers, posted work)
  // until `done` holds or `limit` passes.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // The limit is real time and does not depend on app_.clock, which tests may advance by hand.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      const bool ran = app_.clock.runReady() > 0;
      // FALSE keeps GLib from blocking, so the clock's work and the condition get their turn. Only
      // a round in which neither had work waits, for up to 2 ms.
      const bool dispatched = g_main_context_iteration(nullptr, FALSE);
      if (!ran && !dispatched)
        app_.clock.waitForPosted(std::chrono::milliseconds(2));
    }
    // Asked once more, so a condition met in the last round still counts.
    return done();
  }

  std::string emailPrefix_;
  std::string fullName_;
  // Declared before registry_, which is built from the application inside it.
  native::testing::HeadlessApp app_;
  InterfaceRegistry registry_;
  Interface* window_ = nullptr;
  ApplicationView* view_ = nullptr;
  std::string trainerId_;
  std::unique_ptr<windows::WindowFunctions> windows_;

 private:
  class NoReports final : public backend::ErrorReportSender {
   public:
    // Takes error reports and drops them, so a test run sends none.
    async::Task<void> send(std::string, nlohmann::json) override { co_return; }
  };
};

}  // namespace kovra::ui::screens
