// The clients screen with 2,000 clients in the mirror: a keystroke in the
// roster search, from the page's input event to the next frame in a real
// webview, through the whole application view (signed in over a scripted
// backend). Prints the median and the 95th percentile. A process holds one
// webview context, so this runs apart from the other UI benchmarks.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "backend/http/fake_transport.h"
#include "src/lib/async/detached.h"
#include "src/lib/async/testing/run_until.h"
#include "tests/support/real_window_app.h"
#include "ui/app/application_view.h"
#include "ui/session/native_session_platform.h"
#include "ui/testing/screen.h"
#include "ui/view/page_protocol.h"

namespace {

using namespace std::chrono_literals;
using kovra::backend::testing::FakeTransport;
using kovra::native::bridge::Json;

constexpr int kClients = 2000;
constexpr int kKeystrokes = 40;
// Each query matches some clients, so the table stays and its rows change.
const std::vector<std::string> kQueries = {"1",        "12",        "123",      "12", "1",
                                           "2",        "23",        "234",      "23", "2",
                                           "client 7", "client 77", "client 7", ""};

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  if (values.empty())
    return 0;
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

class NoReports final : public kovra::backend::ErrorReportSender {
 public:
  kovra::async::Task<void> send(std::string, nlohmann::json) override { co_return; }
};

Json userJson() {
  return {{"id", "u-1"},
          {"email", "coach@example.com"},
          {"created_at", "2024-01-01T00:00:00Z"},
          {"last_sign_in_at", "2024-06-01T00:00:00Z"}};
}

// The application's root view beside a hidden field the page writes its
// measurement into.
class RosterBenchView final : public kovra::ui::View {
 public:
  explicit RosterBenchView(kovra::ui::Interface& window) {
    auto transport = std::make_unique<FakeTransport>("http://backend");
    transport->on("GET", "/rest/v1/", FakeTransport::json(200, "[]"));
    transport->on("POST", "/rest/v1/", FakeTransport::json(201, "[]"));
    transport->on("GET", "/auth/v1/user", FakeTransport::json(200, userJson().dump()));
    transport->on("GET", "/rest/v1/profiles",
                  FakeTransport::json(200, Json{{"id", "u-1"},
                                                {"email", "coach@example.com"},
                                                {"full_name", "Coach"},
                                                {"role", "trainer"},
                                                {"avatar_url", nullptr},
                                                {"language", "en"},
                                                {"notification_prefs", Json::object()},
                                                {"role_confirmed", true},
                                                {"created_at", "2024-01-01T00:00:00Z"},
                                                {"updated_at", "2024-01-02T00:00:00Z"}}
                                               .dump()));
    auto storage = std::make_unique<kovra::backend::MemorySessionStorage>();
    const Json session = {{"access_token", "access"},
                          {"refresh_token", "refresh"},
                          {"token_type", "bearer"},
                          {"expires_at", 4102444800},
                          {"user", userJson()}};
    kovra::async::spawnDetached(
        [](kovra::backend::MemorySessionStorage& storage,
           std::string text) -> kovra::async::Task<void> {
          co_await storage.save(std::move(text));
        }(*storage, session.dump()),
        "[bench] session");
    auto client = std::make_unique<kovra::backend::BackendClient>(
        kovra::backend::BackendSettings{"http://backend", "anon"}, std::move(transport), nullptr,
        std::move(storage), kovra::backend::AuthOptions{true, false});
    auto services = std::make_unique<kovra::ui::WindowServices>(
        window.native(), std::move(client), "en", std::make_shared<NoReports>());
    app_ = std::make_unique<kovra::ui::ApplicationView>(
        window, std::move(services),
        std::make_unique<kovra::ui::session::NativeSessionPlatform>(window.native()));
  }

  kovra::ui::Node render() override {
    return kovra::ui::h("div", {{"id", "bench-root"}},
                        {app_->render(), kovra::ui::h("input", {{"id", "probe"},
                                                                {"data-on-input", "probe"},
                                                                {"aria-hidden", "true"}})});
  }
  void handleEvent(const kovra::ui::UiEvent& event) override {
    if (event.action == "probe") {
      report = Json::parse(event.value.value_or("null"), nullptr, false);
      return;
    }
    app_->handleEvent(event);
  }
  void routeChanged(const std::string& path) override { app_->routeChanged(path); }
  void environmentChanged() override { app_->environmentChanged(); }

  kovra::ui::ApplicationView& app() { return *app_; }
  Json report;

 private:
  std::unique_ptr<kovra::ui::ApplicationView> app_;
};

// Types `query` into the search and reports when the table body has changed
// and the frame after it was drawn.
const char* kTypeToNextFrame = R"((() => {
  const started = performance.now();
  const watched = document.getElementById('clients-screen-root') || document.body;
  const observer = new MutationObserver(() => {
    observer.disconnect();
    requestAnimationFrame(() => requestAnimationFrame(() => {
      const probe = document.getElementById('probe');
      probe.value = JSON.stringify({ frame: performance.now() - started });
      probe.dispatchEvent(new Event('input', { bubbles: true }));
    }));
  });
  observer.observe(document.getElementById('clients-body') || watched,
                   { childList: true, subtree: true, characterData: true });
  const field = document.getElementById('cl-search');
  field.value = %s;
  field.dispatchEvent(new Event('input', { bubbles: true }));
})())";

}  // namespace

int main() {
  RosterBenchView* view = nullptr;
  kovra::testing::RealWindowApp app([&](kovra::ui::Interface& window) {
    auto made = std::make_unique<RosterBenchView>(window);
    view = made.get();
    return made;
  });
  if (!app.waitForFirstPaint() ||
      !kovra::async::testing::runUntil([&] { return view->app().auth().profile().has_value(); },
                                       30s)) {
    std::fprintf(stderr, "roster: the window did not sign in\n");
    return 1;
  }
  const std::string numbers =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
      "WHERE i < " +
      std::to_string(kClients) + ") ";
  bool filled = false;
  kovra::async::spawnDetached(
      [](kovra::db::Database& database, std::string numbers,
         bool& done) -> kovra::async::Task<void> {
        co_await database.execute(
            numbers +
            "INSERT INTO profiles (id, email, full_name, role, created_at) SELECT 'c' || i, "
            "'client' || ((i * 7919) % 2000) || '@example.com', 'Client ' || ((i * 7919) % 2000), "
            "'client', 1700000000 FROM n");
        co_await database.execute(
            numbers +
            "INSERT INTO professional_clients (id, professional_id, client_id, status, "
            "service_type, invited_at, synced_at, pending_sync) SELECT 'pc' || i, 'u-1', 'c' || i, "
            "CASE i % 3 WHEN 0 THEN 'active' WHEN 1 THEN 'inactive' ELSE 'active' END, "
            "'training', 1700000000, 1700000000, 0 FROM n");
        done = true;
      }(view->app().services().database(), numbers, filled),
      "[bench] fill the mirror");
  if (!kovra::async::testing::runUntil([&] { return filled; }, 60s)) {
    std::fprintf(stderr, "roster: the mirror was not filled\n");
    return 1;
  }
  app.mainInterface()->navigate("/clients");
  const bool shown = kovra::async::testing::runUntil(
      [&] {
        return view->app().stores().clients.state().clients.size() ==
                   static_cast<std::size_t>(kClients) &&
               !view->app().stores().clients.state().isLoadingClients;
      },
      60s);
  if (!shown) {
    std::fprintf(stderr, "roster: the clients screen did not load its roster\n");
    return 1;
  }
  kovra::async::testing::runFor(2s);

  // The interface's own share: the event to the HTML of the changed regions.
  std::vector<double> renders;
  std::vector<double> bytes;
  auto& window = *app.mainInterface();
  for (int run = 0; run < kKeystrokes; ++run) {
    const Json typed = {{"action", "cl:search"},
                        {"targetId", "cl-search"},
                        {"value", kQueries[run % kQueries.size()]}};
    const auto started = std::chrono::steady_clock::now();
    window.handlePageMessage(kovra::ui::protocol::kEvent, typed);
    const auto sent = window.renderNow();
    renders.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
    double size = 0;
    for (const auto& region : sent)
      size += static_cast<double>(region.html.size());
    bytes.push_back(size);
    kovra::async::testing::runFor(50ms);
  }
  std::printf("ui_roster_search_event_to_html: %.2f ms\n", percentile(renders, 0.5));
  std::printf("ui_roster_search_event_to_html_p95: %.2f ms\n", percentile(renders, 0.95));
  std::printf("ui_roster_search_bytes: %.0f bytes\n", percentile(bytes, 0.5));
  kovra::async::testing::runFor(1s);

  std::vector<double> frames;
  for (int run = 0; run < kKeystrokes + 1; ++run) {
    view->report = nullptr;
    char script[2048];
    std::snprintf(script, sizeof script, kTypeToNextFrame,
                  Json(kQueries[run % kQueries.size()]).dump().c_str());
    app.evaluate(script);
    if (!kovra::async::testing::runUntil([&] { return view->report.is_object(); }, 30s)) {
      std::fprintf(stderr, "roster: no frame after typing \"%s\"\n",
                   kQueries[run % kQueries.size()].c_str());
      return 1;
    }
    if (run > 0)
      frames.push_back(view->report.value("frame", 0.0));
  }
  std::printf("ui_roster_search_keystroke_to_next_frame: %.1f ms\n", percentile(frames, 0.5));
  std::printf("ui_roster_search_keystroke_to_next_frame_p95: %.1f ms\n", percentile(frames, 0.95));
  return 0;
}
