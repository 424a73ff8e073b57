/*
 * Finds the current scheduler through a per-thread pointer, falling back to one GLib scheduler
 * shared by the whole process.
 */
#include "base/async/scheduler.h"

#include "base/async/glib_scheduler.h"

namespace kovra::async {
namespace {

thread_local Scheduler* installed = nullptr;

Scheduler& mainContextScheduler() {
  static GLibScheduler scheduler;
  return scheduler;
}

}  // namespace

Scheduler& currentScheduler() {
  return installed ? *installed : mainContextScheduler();
}

ScopedScheduler::ScopedScheduler(Scheduler& scheduler) : previous_(installed) {
  installed = &scheduler;
}

// Nested scopes must end in reverse order, since each puts back the pointer it found.
ScopedScheduler::~ScopedScheduler() {
  installed = previous_;
}

}  // namespace kovra::async
