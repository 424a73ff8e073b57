#pragma once

// A scheduler whose time moves only when a test says so. Timers fire in due
// order as advance() passes their time; posted callbacks run in post order.
// Work finished on worker threads is posted here too, so waitForPosted()
// lets a test wait (in real time) for it without moving virtual time.

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "base/async/scheduler.h"

namespace kovra::async {

class VirtualClock final : public Scheduler {
 public:
  // Wall time starts at `start`; monotonic time starts at zero.
  explicit VirtualClock(TimeMs start = TimeMs(Milliseconds(1'700'000'000'000)));

  void post(Callback callback) override;
  TimerId startTimer(Milliseconds delay, Callback callback) override;
  void cancelTimer(TimerId id) override;
  Milliseconds monotonicNow() const override { return elapsed_; }
  TimeMs wallNow() const override { return start_ + elapsed_; }
  bool runOnce(bool mayBlock) override;

  // Runs every posted callback, including ones posted while running. Returns how many ran.
  int runReady();
  // Moves time forward by `duration`, firing due timers in order and running
  // posted work after each.
  void advance(Milliseconds duration);
  // Blocks (in real time, at most `limit`) until some callback has been posted.
  bool waitForPosted(std::chrono::milliseconds limit);
  std::size_t pendingTimers() const { return timers_.size(); }

 private:
  TimeMs start_;
  Milliseconds elapsed_{0};
  TimerId nextTimerId_ = 1;
  // Ordered by (due time, id): equal due times fire in start order.
  std::map<std::pair<Milliseconds, TimerId>, Callback> timers_;

  mutable std::mutex postedMutex_;
  std::condition_variable postedChanged_;
  std::deque<Callback> posted_;
};

}  // namespace kovra::async
