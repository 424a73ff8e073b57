#pragma once

// The one loop driver of loop-driven tests. It turns the current scheduler
// (a VirtualClock's posted work, or the GLib loop) and the GLib default main
// context, where sockets, subprocesses and windows report, until a condition
// holds. The limit is real time and only bounds a test that would otherwise
// hang; virtual time does not move.

#include <glib.h>

#include <chrono>
#include <functional>

#include "base/async/scheduler.h"
#include "base/async/virtual_clock.h"
#include "base/async/worker_pool.h"

namespace kovra::async::testing {

// Turns the loops until `done` holds or `limit` has passed; returns `done()`.
inline bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  Scheduler& scheduler = currentScheduler();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return done();
    const bool ranPosted = scheduler.runOnce(false);
    const bool ranSources = g_main_context_iteration(nullptr, FALSE) != FALSE;
    if (!ranPosted && !ranSources)
      g_usleep(1000);
  }
  return true;
}

// Turns the loops for `duration`: for what a test waits out rather than awaits.
inline void runFor(std::chrono::milliseconds duration) {
  runUntil([] { return false; }, duration);
}

// Turns the loops until no worker job is left to hand its result back and
// `clock` has nothing posted; false when `limit` passed first.
inline bool runUntilSettled(VirtualClock& clock, std::chrono::milliseconds limit) {
  return runUntil([&] { return WorkerPool::jobsInFlight() == 0 && clock.runReady() == 0; }, limit);
}

}  // namespace kovra::async::testing
