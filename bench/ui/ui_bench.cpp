// The sortable table of 1,000 and of 10,000 rows: one header press from the
// event to the serialised patch (headless, through the interface) and its
// size, and from the click in a real webview to the updated table and to the
// next frame. Prints medians. Then the same for tables no trainer should
// have but the page must survive: 50,000 rows, and 1,000 rows whose cells
// hold 5,000 characters; for those the longest the page went without a
// frame while sorting shows whether it stayed responsive.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ui/table_bench_view.h"
#include "native/shell/headless_app_test_fixture.h"
#include "tests/support/real_window_app.h"
#include "ui/view/interface_registry.h"
#include "ui/view/page_protocol.h"

namespace {

using namespace std::chrono_literals;
using kovra::native::bridge::Json;

constexpr int kHeadlessRuns = 15;
constexpr int kWebviewRuns = 15;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

struct TableShape {
  int rows = 0;
  std::size_t cellLength = 0;  // 0: the cells' own text
  std::string name() const {
    return std::to_string(rows) + (cellLength ? "x" + std::to_string(cellLength) : "");
  }
};

double headlessEventToHtml(const TableShape& shape) {
  kovra::native::testing::HeadlessApp app;
  kovra::ui::InterfaceRegistry registry(*app.app, [shape](kovra::ui::Interface&) {
    return std::make_unique<kovra::bench::TableBenchView>(shape.rows, shape.cellLength);
  });
  app.call("main", std::string(kovra::ui::protocol::kConnect), {{"path", "/"}});
  kovra::ui::Interface& window = *registry.find("main");
  window.renderNow();
  const Json press = {{"action", "bench:sort"}, {"args", {{"column", "name"}}}};
  std::vector<double> times;
  std::size_t bytes = 0;
  for (int run = 0; run < kHeadlessRuns; ++run) {
    const auto started = std::chrono::steady_clock::now();
    window.handlePageMessage(kovra::ui::protocol::kEvent, press);
    const auto sent = window.renderNow();
    const auto done = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(done - started).count());
    bytes = 0;
    for (const auto& region : sent)
      bytes += kovra::ui::regionPatch(region).dump().size();
    app.clock.runReady();
  }
  std::printf("ui_table_%s_patch_size: %zu bytes\n", shape.name().c_str(), bytes);
  return median(times);
}

struct WebviewTimes {
  double applied = 0;
  double morphed = 0;
  double nextFrame = 0;
  double longestFrameGap = 0;  // the longest of all presses
};

std::optional<WebviewTimes> webviewClickToMorph(const TableShape& shape) {
  kovra::bench::TableBenchView* view = nullptr;
  kovra::testing::RealWindowApp app([&](kovra::ui::Interface&) {
    auto made = std::make_unique<kovra::bench::TableBenchView>(shape.rows, shape.cellLength);
    view = made.get();
    return made;
  });
  if (!app.waitForFirstPaint())
    return std::nullopt;
  std::vector<double> applied;
  std::vector<double> morphed;
  std::vector<double> frames;
  double longestGap = 0;
  for (int run = 0; run < kWebviewRuns + 1; ++run) {
    view->report = nullptr;
    // Times the press from the click to the end of the morph (when the table's
    // mutations are delivered) and to the frame after it, how long the page
    // took to read and apply the patch itself, and the longest time between
    // two animation frames meanwhile; then reports them.
    app.evaluate(R"((() => {
      const body = document.getElementById('bench-body');
      let gap = 0;
      let lastFrame = performance.now();
      let watching = true;
      const everyFrame = (now) => {
        gap = Math.max(gap, now - lastFrame);
        lastFrame = now;
        if (watching) requestAnimationFrame(everyFrame);
      };
      requestAnimationFrame(everyFrame);
      const receive = window.__KOVRA_RECEIVE__;
      let applied = 0;
      window.__KOVRA_RECEIVE__ = (text) => {
        const before = performance.now();
        receive(text);
        applied += performance.now() - before;
      };
      const started = performance.now();
      const observer = new MutationObserver(() => {
        observer.disconnect();
        const morphed = performance.now() - started;
        // A message posted from an animation callback arrives once the frame
        // that shows the change is painted.
        requestAnimationFrame(() => {
          const painted = new MessageChannel();
          painted.port1.onmessage = () => {
            const probe = document.getElementById('probe');
            window.__KOVRA_RECEIVE__ = receive;
            watching = false;
            gap = Math.max(gap, performance.now() - lastFrame);
            probe.value = JSON.stringify({ applied, morphed, frame: performance.now() - started, gap });
            probe.dispatchEvent(new Event('input', { bubbles: true }));
          };
          painted.port2.postMessage(0);
        });
      });
      observer.observe(body, { childList: true, subtree: true, characterData: true, attributes: true });
      document.getElementById('bench-sort-name').click();
    })())");
    if (!kovra::async::testing::runUntil([&] { return view->report.is_object(); }, 30s))
      return std::nullopt;
    if (run == 0)
      continue;  // the first press warms the page up
    applied.push_back(view->report.value("applied", 0.0));
    morphed.push_back(view->report.value("morphed", 0.0));
    frames.push_back(view->report.value("frame", 0.0));
    longestGap = std::max(longestGap, view->report.value("gap", 0.0));
  }
  return WebviewTimes{median(applied), median(morphed), median(frames), longestGap};
}

}  // namespace

// One table shape per process: the engine's web context is the process's
// own, and a second window shell cannot set it up again.
int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 3 || std::string(argv[1]) != "--rows") {
    for (const char* shape : {"1000", "10000", "50000", "1000 --cell-length 5000"}) {
      const std::string command = std::string("'") + argv[0] + "' --rows " + shape;
      if (std::system(command.c_str()) != 0)
        return 1;
    }
    return 0;
  }
  TableShape shape{.rows = std::atoi(argv[2])};
  if (argc >= 5 && std::string(argv[3]) == "--cell-length")
    shape.cellLength = static_cast<std::size_t>(std::atoi(argv[4]));
  const std::string name = shape.name();
  std::printf("ui_table_%s_sort_event_to_html: %.2f ms\n", name.c_str(),
              headlessEventToHtml(shape));
  const auto webview = webviewClickToMorph(shape);
  if (!webview) {
    std::fprintf(stderr, "ui: the webview did not report its morph\n");
    return 1;
  }
  std::printf("ui_table_%s_webview_patch_applied: %.1f ms\n", name.c_str(), webview->applied);
  std::printf("ui_table_%s_webview_click_to_morphed: %.1f ms\n", name.c_str(), webview->morphed);
  std::printf("ui_table_%s_webview_click_to_next_frame: %.1f ms\n", name.c_str(),
              webview->nextFrame);
  std::printf("ui_table_%s_webview_longest_frame_gap: %.1f ms\n", name.c_str(),
              webview->longestFrameGap);
  return 0;
}
