#pragma once

// blockOn: runs the current scheduler's loop until `task` finishes, then
// returns its result or rethrows its failure. For entry points, tests and
// benchmarks; interface code awaits instead.

#include "base/async/detached.h"
#include "base/async/scheduler.h"
#include "base/async/task.h"

namespace kovra::async {

template <class T>
T blockOn(Task<T> task) {
  Promise<T> done = share(std::move(task));
  Scheduler& scheduler = currentScheduler();
  while (!done.settled())
    scheduler.runOnce(true);
  return done.result();
}

}  // namespace kovra::async
