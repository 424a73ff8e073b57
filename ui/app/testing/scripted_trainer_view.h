#pragma once

// The application's root view signed in as a trainer over a scripted
// backend, for tests and benchmarks that drive signed-in screens without a
// server. The transport answers every table read with nothing until told
// otherwise, so the window's sync stays quiet.

#include <memory>

#include "backend/http/fake_transport.h"
#include "base/async/block_on.h"
#include "ui/app/application_view.h"
#include "ui/session/native_session_platform.h"

namespace kovra::ui::testing {

inline nlohmann::json scriptedTrainerUser() {
  return {{"id", "u-1"},
          {"email", "coach@example.com"},
          {"created_at", "2024-01-01T00:00:00Z"},
          {"last_sign_in_at", "2024-06-01T00:00:00Z"}};
}

inline nlohmann::json scriptedTrainerProfile() {
  return {{"id", "u-1"},
          {"email", "coach@example.com"},
          {"full_name", "Coach Carter"},
          {"role", "trainer"},
          {"avatar_url", nullptr},
          {"language", "en"},
          {"notification_prefs", nlohmann::json::object()},
          {"role_confirmed", true},
          {"created_at", "2024-01-01T00:00:00Z"},
          {"updated_at", "2024-01-02T00:00:00Z"}};
}

// The view of `window`; `http` is left pointing at the scripted transport.
// Its mirror goes through `sql` where given, the window's own service otherwise.
inline std::unique_ptr<ApplicationView> scriptedTrainerView(Interface& window,
                                                            backend::testing::FakeTransport*& http,
                                                            native::sql::SqlApi* sql = nullptr) {
  using backend::testing::FakeTransport;
  auto transport = std::make_unique<FakeTransport>("http://backend");
  http = transport.get();
  http->on("GET", "/rest/v1/", FakeTransport::json(200, "[]"));
  http->on("POST", "/rest/v1/", FakeTransport::json(201, "[]"));
  http->on("GET", "/auth/v1/user", FakeTransport::json(200, scriptedTrainerUser().dump()));
  http->on("GET", "/rest/v1/profiles", FakeTransport::json(200, scriptedTrainerProfile().dump()));
  auto storage = std::make_unique<backend::MemorySessionStorage>();
  const nlohmann::json session = {{"access_token", "access"},
                                  {"refresh_token", "refresh"},
                                  {"token_type", "bearer"},
                                  {"expires_at", 4102444800},
                                  {"user", scriptedTrainerUser()}};
  async::blockOn(storage->save(session.dump()));
  auto client = std::make_unique<backend::BackendClient>(
      backend::BackendSettings{"http://backend", "anon"}, std::move(transport), nullptr,
      std::move(storage), backend::AuthOptions{true, false});

  class NoReports final : public backend::ErrorReportSender {
   public:
    async::Task<void> send(std::string, nlohmann::json) override { co_return; }
  };
  auto services = std::make_unique<WindowServices>(sql ? *sql : window.native(), std::move(client),
                                                   "en", std::make_shared<NoReports>());
  return std::make_unique<ApplicationView>(
      window, std::move(services),
      std::make_unique<session::NativeSessionPlatform>(window.native()));
}

}  // namespace kovra::ui::testing
