// The dashboard with 200 active clients in the mirror, half of them with an
// active routine and each with a history of logs: from a click on the sidebar's
// "Dashboard" link (from the settings page) to the frame that shows the
// attention list, in a real webview through the whole application view
// (signed in over a scripted backend). Prints the median and the 95th
// percentile. A process holds one webview context, so this runs apart from
// the other UI benchmarks.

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
using kovra::async::testing::runFor;
using kovra::async::testing::runUntil;

constexpr int kClients = 200;
constexpr int kLogsPerClient = 30;
constexpr int kRuns = 30;

// Page script: clicks `linkId` and reports, as {"frame": ms}, when the frame
// that first shows an element matching `selector` is painted.
std::string timeToShownScript(const std::string& linkId, const std::string& selector) {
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
    const shown = () => document.querySelector(')" +
         selector + R"(');
    const observer = new MutationObserver(() => {
      if (shown()) { observer.disconnect(); report(); }
    });
    observer.observe(document.body, { childList: true, subtree: true });
    document.getElementById(')" +
         linkId + R"(').click();
  })())";
}

std::vector<std::string> mirrorRows() {
  const std::string numbers =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kClients) + ") ";
  const std::string logs =
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(kClients * kLogsPerClient - 1) + ") ";
  return {
      numbers +
          "INSERT INTO profiles (id, email, full_name, role, created_at) SELECT 'c' || i, "
          "'client' || i || '@example.com', 'Client ' || ((i * 37) % 200), 'client', 1 FROM n",
      numbers +
          "INSERT INTO professional_clients (id, professional_id, client_id, status, "
          "service_type, invited_at, synced_at, pending_sync) SELECT 'pc' || i, 'u-1', 'c' || "
          "i, 'active', 'training', 1700000000, 1700000000, 0 FROM n",
      numbers +
          "INSERT INTO routines (id, trainer_id, client_id, name, is_active, created_at, "
          "updated_at, synced_at) SELECT 'r' || i, 'u-1', 'c' || i, 'Plan ' || i, i % 2, "
          "1700000000 + i, 1700000000, 1700000000 FROM n",
      // Every client trained every other day or so; some lapsed weeks ago and
      // some rated lifts hard.
      logs +
          "INSERT INTO exercise_logs (id, client_id, completed_at, difficulty_level) SELECT "
          "'l' || i, 'c' || (i % 200 + 1), CAST(strftime('%s', 'now') AS INTEGER) - "
          "(i / 200) * 172800 - (i % 200 % 5) * 864000, CASE WHEN i % 7 = 0 THEN 'hard' ELSE "
          "'medium' END FROM n",
  };
}

int failed(const char* step) {
  std::fprintf(stderr, "dashboard: %s failed\n", step);
  return 1;
}

}  // namespace

int main() {
  kovra::bench::ScriptedTrainerWindow* reports = nullptr;
  kovra::testing::RealWindowApp app([&](kovra::ui::Interface& window) {
    auto made = std::make_unique<kovra::bench::ScriptedTrainerWindow>(window);
    reports = made.get();
    return made;
  });
  if (!app.waitForFirstPaint() ||
      !runUntil([&] { return reports->app().auth().profile().has_value(); }, 30s))
    return failed("signing in");
  auto& view = reports->app();
  auto& window = *app.mainInterface();

  bool stored = false;
  auto store = [](kovra::ui::ApplicationView& view, bool& done) -> kovra::async::Task<void> {
    for (const auto& sql : mirrorRows())
      co_await view.services().database().execute(sql);
    done = true;
  };
  kovra::async::spawnDetached(store(view, stored), "[bench] fill the mirror");
  if (!runUntil([&] { return stored; }, 60s))
    return failed("filling the mirror");

  const auto listShown = [&] {
    return window.lastTree() && window.lastTree()->find([](const kovra::ui::Node& node) {
      const std::string* id = node.isText() ? nullptr : node.attribute("data-testid");
      return id && *id == "attention-list";
    }) != nullptr;
  };
  // The dashboard shown at sign-in read an empty mirror: open it afresh.
  window.navigate("/settings");
  runFor(300ms);
  window.navigate("/");
  if (!runUntil(
          [&] {
            return listShown() && view.stores().clients.state().clients.size() ==
                                      static_cast<std::size_t>(kClients);
          },
          60s))
    return failed("showing the attention list");
  runFor(1s);

  // Each run leaves for the settings page, a screen that reads nothing in
  // bulk, whose time says how loaded the machine is.
  std::vector<double> frames;
  std::vector<double> baseline;
  for (int run = 0; run < kRuns + 1; ++run) {
    runFor(300ms);
    reports->report = nullptr;
    app.evaluate(timeToShownScript("nav-settings", "[data-testid=\"settings-version\"]"));
    if (!runUntil([&] { return reports->report.is_object(); }, 30s))
      return failed("the page's report");
    if (run > 0)
      baseline.push_back(reports->report.value("frame", 0.0));
    if (!runUntil([&] { return !listShown(); }, 30s))
      return failed("leaving the dashboard");
    runFor(300ms);
    reports->report = nullptr;
    app.evaluate(timeToShownScript("nav-dashboard", "[data-testid=\"attention-list\"]"));
    if (!runUntil([&] { return reports->report.is_object(); }, 30s))
      return failed("the page's report");
    if (run > 0)
      frames.push_back(reports->report.value("frame", 0.0));
  }
  kovra::bench::printTimes("ui_dashboard_200_clients_open_to_attention_frame", frames);
  kovra::bench::printTimes("ui_settings_open_to_frame", baseline);

  // The interface's own share: the route change to the tree holding the list.
  std::vector<double> trees;
  for (int run = 0; run < kRuns; ++run) {
    window.navigate("/settings");
    if (!runUntil([&] { return !listShown(); }, 30s))
      return failed("leaving the dashboard");
    runFor(300ms);
    const auto started = std::chrono::steady_clock::now();
    window.navigate("/");
    if (!runUntil(listShown, 30s))
      return failed("computing the attention list");
    trees.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
  }
  kovra::bench::printTimes("ui_dashboard_200_clients_route_to_attention_tree", trees);
  return 0;
}
