// The clients screen with 2,000 clients in the mirror: a keystroke in the
// roster search, from the page's input event to the frame that shows it in a real
// webview, through the whole application view (signed in over a scripted
// backend). Prints the median and the 95th percentile, and the same for a
// frame that only repaints the table on screen. A process holds one
// webview context, so this runs apart from the other UI benchmarks.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/async/detached.h"
#include "base/async/testing/run_until.h"
#include "bench/ui/frame_timing.h"
#include "bench/ui/scripted_trainer_window.h"
#include "tests/support/real_window_app.h"
#include "ui/testing/screen.h"
#include "ui/view/page_protocol.h"

namespace {

using namespace std::chrono_literals;
using kovra::native::bridge::Json;

constexpr int kClients = 2000;
constexpr int kKeystrokes = 40;
// Each query matches some clients, so the table stays and its rows change.
// Queries typed one after another, each one key from the last (the last one
// key from the first).
const std::vector<std::string> kQueries = {"1",   "12", "123", "12", "1",   "17",
                                           "177", "17", "1",   "19", "199", "19"};

using kovra::bench::percentile;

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
    const auto timed = kovra::bench::timeEventToHtml(window, typed);
    renders.push_back(timed.milliseconds);
    bytes.push_back(timed.bytes);
    kovra::async::testing::runFor(50ms);
  }
  std::printf("ui_roster_search_event_to_html: %.2f ms\n", percentile(renders, 0.5));
  std::printf("ui_roster_search_event_to_html_p95: %.2f ms\n", percentile(renders, 0.95));
  std::printf("ui_roster_search_bytes: %.0f bytes\n", percentile(bytes, 0.5));
  // The page's field is still empty: so is the search it types into.
  window.handlePageMessage(kovra::ui::protocol::kEvent,
                           Json{{"action", "cl:search"}, {"targetId", "cl-search"}, {"value", ""}});
  kovra::async::testing::runFor(1s);

  // The time the page reports from running `script` to the next frame.
  const auto frameAfter = [&](const std::string& script) -> std::optional<double> {
    view->report = nullptr;
    app.evaluate(script);
    if (!kovra::async::testing::runUntil([&] { return view->report.is_object(); }, 30s))
      return std::nullopt;
    return view->report.value("frame", 0.0);
  };

  std::vector<double> frames;
  for (int run = 0; run < kKeystrokes + 1; ++run) {
    const std::string& typed = kQueries[run % kQueries.size()];
    const std::string& before = run == 0 ? std::string() : kQueries[(run - 1) % kQueries.size()];
    const auto frame = frameAfter(kovra::bench::timeToFrameScript(
        "clients-body",
        kovra::bench::keystrokeScript("cl-search", kovra::bench::keyBetween(before, typed))));
    if (!frame) {
      std::fprintf(stderr, "roster: no frame after typing \"%s\"\n", typed.c_str());
      return 1;
    }
    if (run > 0)
      frames.push_back(*frame);
  }
  kovra::bench::printTimes("ui_roster_search_keystroke_to_next_frame", frames);

  // What a frame costs this machine when only the table on screen is
  // repainted: no round trip, no DOM change, no layout. A keystroke that
  // changes the rows shown pays at least this for its frame.
  std::vector<double> repaints;
  for (int run = 0; run < kKeystrokes; ++run) {
    const auto frame = frameAfter(kovra::bench::timeToFrameScript(
        "", "document.getElementById('clients').closest('.table-container').style.background = '" +
                std::string(run % 2 ? "#fdfdfd" : "#fbfbfb") + "'"));
    if (!frame) {
      std::fprintf(stderr, "roster: no frame after repainting the table\n");
      return 1;
    }
    repaints.push_back(*frame);
    kovra::async::testing::runFor(50ms);
  }
  kovra::bench::printTimes("ui_roster_table_repaint_to_next_frame", repaints);
  return 0;
}
