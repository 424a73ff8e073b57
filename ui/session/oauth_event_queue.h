#pragma once

// What an OAuth attempt waits for, in arrival order: a returned address, the
// abort, or the end of the wait. One reader; pushes after close are dropped.
// Loop thread only.

#include <deque>
#include <optional>
#include <string>

#include "base/async/promise.h"
#include "base/async/task.h"

namespace kovra::ui::session {

struct OAuthEvent {
  enum class Kind { Url, Dismissed, TimedOut };
  Kind kind = Kind::Url;
  std::string url;
};

class OAuthEventQueue {
 public:
  // Wakes the reader at once if it waits.
  void push(OAuthEvent event) {
    if (closed_)
      return;
    events_.push_back(std::move(event));
    if (wake_) {
      auto wake = *std::exchange(wake_, std::nullopt);
      wake.resolve();
    }
  }
  void close() { closed_ = true; }

  async::Task<OAuthEvent> next() {
    while (events_.empty()) {
      async::Promise<void> wake;
      wake_ = wake;
      co_await wake;
    }
    OAuthEvent event = std::move(events_.front());
    events_.pop_front();
    co_return event;
  }

 private:
  std::deque<OAuthEvent> events_;
  std::optional<async::Promise<void>> wake_;
  bool closed_ = false;
};

}  // namespace kovra::ui::session
