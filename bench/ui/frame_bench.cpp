// The frame: a keystroke in the search palette over 500 clients and 500
// routines, from the event to the serialised HTML of what changed (headless)
// and to the next frame in a real webview, and a route change to the next
// frame. Prints medians and 95th percentiles. A process holds one webview
// context, so this runs apart from the table benchmark.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/async/testing/run_until.h"
#include "bench/ui/frame_bench_view.h"
#include "bench/ui/frame_timing.h"
#include "native/shell/headless_app_test_fixture.h"
#include "tests/support/real_window_app.h"
#include "ui/view/interface_registry.h"
#include "ui/view/page_protocol.h"

namespace {

using namespace std::chrono_literals;
using kovra::native::bridge::Json;

using kovra::bench::median;
using kovra::bench::percentile;

// Queries typed one after another, each one key from the last (the last
// one key from the first): each changes the drawn entries.
const std::vector<std::string> kQueries = {"1",   "12", "123", "12", "1",   "13",
                                           "134", "13", "1",   "14", "145", "14"};
constexpr int kItems = 500;
constexpr int kKeystrokes = 40;

void headlessPaletteKeystroke() {
  kovra::native::testing::HeadlessApp app;
  kovra::ui::InterfaceRegistry registry(*app.app, [](kovra::ui::Interface&) {
    return std::make_unique<kovra::bench::FrameBenchView>(kItems);
  });
  app.call("main", std::string(kovra::ui::protocol::kConnect), {{"path", "/"}});
  kovra::ui::Interface& window = *registry.find("main");
  window.renderNow();
  std::vector<double> times;
  std::vector<double> bytes;
  for (int run = 0; run < kKeystrokes; ++run) {
    const Json typed = {{"action", "palette:input"},
                        {"targetId", "search-palette-input"},
                        {"value", kQueries[run % kQueries.size()]}};
    const auto timed = kovra::bench::timeEventToHtml(window, typed);
    times.push_back(timed.milliseconds);
    bytes.push_back(timed.bytes);
    app.clock.runReady();
  }
  std::printf("ui_palette_keystroke_event_to_html: %.2f ms\n", median(times));
  std::printf("ui_palette_keystroke_event_to_html_p95: %.2f ms\n", percentile(times, 0.95));
  std::printf("ui_palette_keystroke_bytes: %.0f bytes\n", median(bytes));
}

struct FrameTimes {
  std::vector<double> keystrokes;
  std::vector<double> routes;
};

std::optional<FrameTimes> webviewFrame() {
  kovra::bench::FrameBenchView* view = nullptr;
  kovra::testing::RealWindowApp app([&](kovra::ui::Interface&) {
    auto made = std::make_unique<kovra::bench::FrameBenchView>(kItems);
    view = made.get();
    return made;
  });
  if (!app.waitForFirstPaint())
    return std::nullopt;
  auto timed = [&](const std::string& watched, const std::string& act) -> std::optional<double> {
    view->report = nullptr;
    app.evaluate(kovra::bench::timeToFrameScript(watched, act));
    if (!kovra::async::testing::runUntil([&] { return view->report.is_object(); }, 30s))
      return std::nullopt;
    return view->report.value("frame", 0.0);
  };
  FrameTimes times;
  for (int run = 0; run < kKeystrokes + 1; ++run) {
    const std::string& typed = kQueries[run % kQueries.size()];
    const std::string& before = run == 0 ? std::string() : kQueries[(run - 1) % kQueries.size()];
    const auto frame = timed(
        "search-results", kovra::bench::keystrokeScript("search-palette-input",
                                                        kovra::bench::keyBetween(before, typed)));
    if (!frame)
      return std::nullopt;
    if (run > 0)
      times.keystrokes.push_back(*frame);
  }
  view->palette().close();
  const char* sections[] = {"navclients", "navroutines", "nav"};
  for (int run = 0; run < 16; ++run) {
    const std::string click =
        std::string("document.getElementById('") + sections[run % 3] + "').click();";
    const auto frame = timed("content", click);
    if (!frame)
      return std::nullopt;
    if (run > 0)
      times.routes.push_back(*frame);
  }
  return times;
}
}  // namespace

int main() {
  headlessPaletteKeystroke();
  const auto frame = webviewFrame();
  if (!frame) {
    std::fprintf(stderr, "ui: the frame did not report its next frame\n");
    return 1;
  }
  std::printf("ui_palette_keystroke_to_next_frame: %.1f ms\n", median(frame->keystrokes));
  std::printf("ui_palette_keystroke_to_next_frame_p95: %.1f ms\n",
              percentile(frame->keystrokes, 0.95));
  std::printf("ui_route_change_to_next_frame: %.1f ms\n", median(frame->routes));
  std::printf("ui_route_change_to_next_frame_p95: %.1f ms\n", percentile(frame->routes, 0.95));
  return 0;
}
