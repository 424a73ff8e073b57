#pragma once

// The application's root view signed in as a trainer over a scripted backend
// that answers every read with nothing, beside a hidden field (#probe) the
// page writes its measurements into (frame_timing.h). For the benchmarks
// of whole screens in a real webview.

#include <memory>
#include <string>

#include "backend/http/fake_transport.h"
#include "native/bridge/json.h"
#include "src/lib/async/block_on.h"
#include "ui/app/application_view.h"
#include "ui/session/native_session_platform.h"
#include "ui/view/view.h"

namespace kovra::bench {

class ScriptedTrainerWindow final : public ui::View {
 public:
  using Json = native::bridge::Json;

  explicit ScriptedTrainerWindow(ui::Interface& window) {
    using backend::testing::FakeTransport;
    auto transport = std::make_unique<FakeTransport>("http://backend");
    transport->on("GET", "/rest/v1/", FakeTransport::json(200, "[]"));
    transport->on("POST", "/rest/v1/", FakeTransport::json(201, "[]"));
    transport->on("GET", "/auth/v1/user", FakeTransport::json(200, user().dump()));
    transport->on("GET", "/rest/v1/profiles", FakeTransport::json(200, profile().dump()));
    auto storage = std::make_unique<backend::MemorySessionStorage>();
    const Json session = {{"access_token", "access"},
                          {"refresh_token", "refresh"},
                          {"token_type", "bearer"},
                          {"expires_at", 4102444800},
                          {"user", user()}};
    async::blockOn(storage->save(session.dump()));
    auto client = std::make_unique<backend::BackendClient>(
        backend::BackendSettings{"http://backend", "anon"}, std::move(transport), nullptr,
        std::move(storage), backend::AuthOptions{true, false});
    auto services = std::make_unique<ui::WindowServices>(window.native(), std::move(client), "en",
                                                         std::make_shared<NoReports>());
    app_ = std::make_unique<ui::ApplicationView>(
        window, std::move(services),
        std::make_unique<ui::session::NativeSessionPlatform>(window.native()));
  }

  ui::Node render() override {
    return ui::h("div", {{"id", "bench-root"}},
                 {app_->render(), ui::h("input", {{"id", "probe"},
                                                  {"data-on-input", "bench:probe"},
                                                  {"aria-hidden", "true"}})})
        .asRegion();
  }
  void handleEvent(const ui::UiEvent& event) override {
    if (event.action == "bench:probe")
      report = Json::parse(event.value.value_or("null"), nullptr, false);
    else
      app_->handleEvent(event);
  }
  void routeChanged(const std::string& path) override { app_->routeChanged(path); }
  void environmentChanged() override { app_->environmentChanged(); }

  ui::ApplicationView& app() { return *app_; }
  // The page's last measurement.
  Json report;

 private:
  class NoReports final : public backend::ErrorReportSender {
   public:
    async::Task<void> send(std::string, nlohmann::json) override { co_return; }
  };

  static Json user() {
    return {{"id", "u-1"},
            {"email", "coach@example.com"},
            {"created_at", "2024-01-01T00:00:00Z"},
            {"last_sign_in_at", "2024-06-01T00:00:00Z"}};
  }
  static Json profile() {
    return {{"id", "u-1"},
            {"email", "coach@example.com"},
            {"full_name", "Coach"},
            {"role", "trainer"},
            {"avatar_url", nullptr},
            {"language", "en"},
            {"notification_prefs", Json::object()},
            {"role_confirmed", true},
            {"created_at", "2024-01-01T00:00:00Z"},
            {"updated_at", "2024-01-02T00:00:00Z"}};
  }

  std::unique_ptr<ui::ApplicationView> app_;
};

}  // namespace kovra::bench
