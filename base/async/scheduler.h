#pragma once

// The loop that runs interface code, and the clock it reads. Production code
// uses the GLib main context; tests install a VirtualClock so that minutes of
// timers pass in microseconds.
//
// post() may be called from any thread. Everything else runs on the loop thread.

#include <chrono>
#include <cstdint>
#include <functional>

namespace kovra::async {

using Milliseconds = std::chrono::milliseconds;
// A wall-clock instant with millisecond precision (what the interface calls "a time").
using TimeMs = std::chrono::sys_time<std::chrono::milliseconds>;

class Scheduler {
 public:
  using Callback = std::function<void()>;
  using TimerId = std::uint64_t;

  virtual ~Scheduler() = default;

  // Runs `callback` on the loop thread in a later turn. Thread-safe.
  virtual void post(Callback callback) = 0;
  // Runs `callback` once after `delay`. Returns an id for cancelTimer.
  virtual TimerId startTimer(Milliseconds delay, Callback callback) = 0;
  // Cancelling an id that already fired or was cancelled does nothing.
  virtual void cancelTimer(TimerId id) = 0;
  // Monotonic time, for measuring durations.
  virtual Milliseconds monotonicNow() const = 0;
  // Wall-clock time, for timestamps written to data.
  virtual TimeMs wallNow() const = 0;
  // Runs one turn of the loop. With `mayBlock`, waits for something to do.
  // Returns whether anything ran.
  virtual bool runOnce(bool mayBlock) = 0;
};

// The scheduler of this thread: the one a ScopedScheduler installed, else the
// GLib main context's.
Scheduler& currentScheduler();

// Installs `scheduler` as the current one for this thread while alive.
class ScopedScheduler {
 public:
  explicit ScopedScheduler(Scheduler& scheduler);
  ~ScopedScheduler();
  ScopedScheduler(const ScopedScheduler&) = delete;
  ScopedScheduler& operator=(const ScopedScheduler&) = delete;

 private:
  Scheduler* previous_;
};

// Shorthands for the current scheduler's clock.
inline TimeMs now() {
  return currentScheduler().wallNow();
}
inline std::int64_t nowMs() {
  return now().time_since_epoch().count();
}

}  // namespace kovra::async
