// The client detail of a client with 5,000 set logs (1,250 logged exercises
// of four sets each) in the mirror: from the page's navigation to the client
// to the frame that shows the log table, in a real webview through the whole
// application view (signed in over a scripted backend). Each run comes from
// the clients list, so the screen is built anew. Prints the median and the
// 95th percentile. A process holds one webview context, so this runs apart
// from the other UI benchmarks.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "bench/ui/frame_timing.h"
#include "bench/ui/scripted_trainer_window.h"
#include "tests/support/real_window_app.h"

namespace {

using namespace std::chrono_literals;

constexpr int kLogs = 1250;
constexpr int kSetsPerLog = 4;
constexpr int kRuns = 15;

// Page script: navigates to `path` and reports, as {"frame": ms}, when the
// frame is painted that first shows what the expression `shownExpression` finds.
std::string openToFrameScript(const std::string& path, const std::string& shownExpression) {
  return R"((() => {
    const started = performance.now();
    const report = () => requestAnimationFrame(() => {
      const painted = new MessageChannel();
      painted.port1.onmessage = () => {
        const probe = document.getElementById('probe');
        probe.value = JSON.stringify({ frame: performance.now() - started });
        probe.dispatchEvent(new Event('input', { bubbles: true }));
      };
      painted.port2.postMessage(0);
    });
    const shown = () => )" +
         shownExpression + R"(;
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      observer.disconnect();
      report();
    });
    observer.observe(document.body, { childList: true, subtree: true });
    window.__SHELL_NAVIGATE__()" +
         kovra::native::bridge::Json(path).dump() + R"();
  })())";
}

kovra::async::Task<void> fillMirror(kovra::db::Database& database, bool& done) {
  const std::string numbers =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
      "WHERE i < " +
      std::to_string(kLogs * kSetsPerLog) + ") ";
  co_await database.execute(
      "INSERT INTO profiles (id, email, full_name, role, created_at) VALUES ('c-bench', "
      "'bench@example.com', 'Bench Client', 'client', 1700000000)");
  co_await database.execute(
      "INSERT INTO professional_clients (id, professional_id, client_id, status, service_type, "
      "invited_at, synced_at, pending_sync) VALUES ('pc-bench', 'u-1', 'c-bench', 'active', "
      "'training', 1700000000, 1700000000, 0)");
  co_await database.execute(
      numbers +
      "INSERT INTO exercise_logs (id, client_id, completed_at, difficulty_level, "
      "exercise_name_snapshot, actual_sets, actual_reps, actual_weight, notes, synced_at) "
      "SELECT 'l' || i, 'c-bench', CAST(strftime('%s', 'now') AS INTEGER) - i * 7200, "
      "CASE i % 3 WHEN 0 THEN 'hard' WHEN 1 THEN 'easy' ELSE 'medium' END, 'Exercise ' || (i % "
      "40), "
      "4, '10', '60 kg', CASE WHEN i % 5 = 0 THEN 'Felt good' END, 1 FROM n WHERE i <= " +
      std::to_string(kLogs));
  co_await database.execute(
      numbers +
      "INSERT INTO exercise_set_logs (id, client_id, exercise_log_id, set_number, actual_reps, "
      "actual_weight, logged_at, synced_at) SELECT 's' || i, 'c-bench', 'l' || ((i - 1) / " +
      std::to_string(kSetsPerLog) + " + 1), (i - 1) % " + std::to_string(kSetsPerLog) +
      " + 1, 10 - (i - 1) % 4, '60', 1700000000, 1 FROM n");
  done = true;
}

}  // namespace

int main() {
  kovra::bench::ScriptedTrainerWindow* view = nullptr;
  kovra::testing::RealWindowApp app([&](kovra::ui::Interface& window) {
    auto made = std::make_unique<kovra::bench::ScriptedTrainerWindow>(window);
    view = made.get();
    return made;
  });
  if (!app.waitForFirstPaint() ||
      !kovra::async::testing::runUntil([&] { return view->app().auth().profile().has_value(); },
                                       30s)) {
    std::fprintf(stderr, "client_detail: the window did not sign in\n");
    return 1;
  }
  bool filled = false;
  kovra::async::spawnDetached(fillMirror(view->app().services().database(), filled),
                              "[bench] fill the mirror");
  if (!kovra::async::testing::runUntil([&] { return filled; }, 60s)) {
    std::fprintf(stderr, "client_detail: the mirror was not filled\n");
    return 1;
  }
  auto& window = *app.mainInterface();
  window.navigate("/clients");
  kovra::async::testing::runFor(2s);

  // What opening a screen costs on this machine as loaded now: the settings
  // screen, which reads nothing of the client, beside the client detail.
  const auto timeOpening = [&](const std::string& path,
                               const std::string& shown) -> std::vector<double> {
    std::vector<double> frames;
    for (int run = 0; run < kRuns + 1; ++run) {
      view->report = nullptr;
      app.evaluate(openToFrameScript(path, shown));
      if (!kovra::async::testing::runUntil([&] { return view->report.is_object(); }, 30s)) {
        std::fprintf(stderr, "client_detail: no frame showed %s\n", path.c_str());
        return {};
      }
      if (run > 0)  // the first run warms the page's caches
        frames.push_back(view->report.value("frame", 0.0));
      window.navigate("/clients");
      kovra::async::testing::runFor(1s);
    }
    return frames;
  };
  const auto detail =
      timeOpening("/clients/c-bench", "document.querySelectorAll('#cd-logs-body tr').length > 1");
  const auto settings =
      timeOpening("/settings", "document.querySelector('[data-testid=\"settings-version\"]')");
  if (detail.empty() || settings.empty())
    return 1;
  kovra::bench::printTimes("ui_client_detail_open_to_next_frame", detail);
  kovra::bench::printTimes("ui_settings_open_to_next_frame", settings);
  return 0;
}
