#pragma once

// What the interface benchmarks share: medians and percentiles, the
// interface's own time from a page event to HTML, and the page script that
// times an action to the frame that shows it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "native/bridge/json.h"
#include "ui/view/interface.h"
#include "ui/view/page_protocol.h"

namespace kovra::bench {

inline double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  if (values.empty())
    return 0;
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

inline double median(std::vector<double> values) {
  return percentile(std::move(values), 0.5);
}

// Page script: runs `act`, waits for the page to change inside the element
// `watched` (none: no change is waited for, as when typing sends nothing
// back) and reports through the #probe field, as {"frame": ms}, when the frame
// that shows it is painted. Rendering runs right after the frame's animation
// callbacks, so a message posted from one arrives once that frame is painted.
inline std::string timeToFrameScript(const std::string& watched, const std::string& act) {
  const std::string report = R"(
    const report = () => requestAnimationFrame(() => {
      const painted = new MessageChannel();
      painted.port1.onmessage = () => {
        const probe = document.getElementById('probe');
        probe.value = JSON.stringify({ frame: performance.now() - started });
        probe.dispatchEvent(new Event('input', { bubbles: true }));
      };
      painted.port2.postMessage(0);
    });)";
  if (watched.empty())
    return "(() => { const started = performance.now();" + report + act + "; report(); })()";
  return "(() => { const started = performance.now();" + report +
         "const observer = new MutationObserver(() => { observer.disconnect(); report(); });"
         "observer.observe(document.getElementById('" +
         watched +
         "'), { childList: true, subtree: true, characterData: true, attributes: true });" + act +
         "; })()";
}

// Page script: one key typed into the field `fieldId`, carried out by the
// engine's editor as a real key is: `key` inserted at the caret, or a
// Backspace when it is kBackspace. The first one focuses the field with the
// caret at its end. Assigning the field's value instead would make the
// engine repaint the whole view for a focused field, which typing does not.
inline constexpr std::string_view kBackspace = "";

inline std::string keystrokeScript(const std::string& fieldId, std::string_view key) {
  const std::string typed = native::bridge::Json(std::string(key)).dump();
  return "const field = document.getElementById('" + fieldId +
         "');"
         "if (document.activeElement !== field) {"
         "  field.focus();"
         "  field.setSelectionRange(field.value.length, field.value.length);"
         "}"
         "document.execCommand(" +
         typed + " === '' ? 'delete' : 'insertText', false, " + typed + ")";
}

// The one key that turns the text `from` into `to`: a character added at the
// end, or a Backspace.
inline std::string_view keyBetween(std::string_view from, std::string_view to) {
  if (to.size() == from.size() + 1 && to.starts_with(from))
    return to.substr(from.size());
  if (from.size() == to.size() + 1 && from.starts_with(to))
    return kBackspace;
  throw std::invalid_argument("not one key apart: \"" + std::string(from) + "\" and \"" +
                              std::string(to) + "\"");
}

struct EventToHtml {
  double milliseconds = 0;
  double bytes = 0;  // of the regions sent
};

// `event` as the page sends it, through `window` to the HTML of the regions it changed.
inline EventToHtml timeEventToHtml(ui::Interface& window, const native::bridge::Json& event) {
  const auto started = std::chrono::steady_clock::now();
  window.handlePageMessage(ui::protocol::kEvent, event);
  const auto sent = window.renderNow();
  EventToHtml timed{
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
          .count()};
  for (const auto& region : sent)
    timed.bytes += static_cast<double>(region.html.size());
  return timed;
}

inline void printTimes(const char* name, const std::vector<double>& times) {
  std::printf("%s: %.1f ms\n", name, median(times));
  std::printf("%s_p95: %.1f ms\n", name, percentile(times, 0.95));
}

}  // namespace kovra::bench
