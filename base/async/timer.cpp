/*
 * Runs a callback once or repeatedly by starting one-shot timers on the current scheduler. Both
 * start methods cancel the earlier timer, store the settings and call arm, which a repeating timer
 * calls again on each firing.
 */
#include "base/async/timer.h"

#include <utility>

namespace kovra::async {

void Timer::startOnce(Milliseconds delay, std::function<void()> callback) {
  // Must come before arm, which overwrites id_: the earlier timer could not be cancelled
  // afterwards.
  stop();
  repeating_ = false;
  interval_ = delay;
  callback_ = std::move(callback);
  arm();
}

void Timer::startRepeating(Milliseconds interval, std::function<void()> callback) {
  stop();
  repeating_ = true;
  interval_ = interval;
  callback_ = std::move(callback);
  arm();
}

void Timer::arm() {
  scheduler_ = &currentScheduler();
  id_ = scheduler_->startTimer(interval_, [this] {
    // Re-arm before calling out: the callback may stop or restart this timer.
    auto callback = callback_;
    if (repeating_) {
      arm();
    } else {
      // The fired id is spent, so active() is already false inside a one-shot callback.
      scheduler_ = nullptr;
    }
    // Last, and through the local copy: the callback may replace callback_ by restarting the
    // timer.
    callback();
  });
}

void Timer::stop() {
  if (scheduler_)
    scheduler_->cancelTimer(id_);
  scheduler_ = nullptr;
}

}  // namespace kovra::async
