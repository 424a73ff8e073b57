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

#include "bench/ui/frame_bench_view.h"
#include "native/shell/headless_app_test_fixture.h"
#include "src/lib/async/testing/run_until.h"
#include "tests/support/real_window_app.h"
#include "ui/view/interface_registry.h"
#include "ui/view/page_protocol.h"

namespace {

using namespace std::chrono_literals;
using kovra::native::bridge::Json;

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  if (values.empty())
    return 0;
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

double median(std::vector<double> values) {
  return percentile(std::move(values), 0.5);
}

// Queries typed one after another: each changes the drawn entries.
const std::vector<std::string> kQueries = {"1", "12", "123", "12", "1",
                                           "2", "23", "234", "23", "2"};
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
    const auto started = std::chrono::steady_clock::now();
    window.handlePageMessage(kovra::ui::protocol::kEvent, typed);
    const auto sent = window.renderNow();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
    double size = 0;
    for (const auto& region : sent)
      size += static_cast<double>(region.html.size());
    bytes.push_back(size);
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

// Runs `act` (page script) and waits for the mutation of `watched` and the frame after it.
const char* kTimeToNextFrame = R"((() => {
  const watched = document.getElementById('%s');
  const started = performance.now();
  const observer = new MutationObserver(() => {
    observer.disconnect();
    // Rendering runs right after the frame's animation callbacks; a message
    // posted from one arrives once the frame that shows the change is painted.
    requestAnimationFrame(() => {
      const painted = new MessageChannel();
      painted.port1.onmessage = () => {
        const probe = document.getElementById('probe');
        probe.value = JSON.stringify({ frame: performance.now() - started });
        probe.dispatchEvent(new Event('input', { bubbles: true }));
      };
      painted.port2.postMessage(0);
    });
  });
  observer.observe(watched, { childList: true, subtree: true, characterData: true, attributes: true });
  %s
})())";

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
    char script[2048];
    std::snprintf(script, sizeof script, kTimeToNextFrame, watched.c_str(), act.c_str());
    app.evaluate(script);
    if (!kovra::async::testing::runUntil([&] { return view->report.is_object(); }, 30s))
      return std::nullopt;
    return view->report.value("frame", 0.0);
  };
  FrameTimes times;
  for (int run = 0; run < kKeystrokes + 1; ++run) {
    const std::string type =
        "const field = document.getElementById('search-palette-input'); field.value = " +
        Json(kQueries[run % kQueries.size()]).dump() +
        "; field.dispatchEvent(new Event('input', { bubbles: true }));";
    const auto frame = timed("search-results", type);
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
