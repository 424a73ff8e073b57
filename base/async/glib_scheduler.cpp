#include "base/async/glib_scheduler.h"

#include <glib.h>

#include <memory>
#include <utility>

namespace kovra::async {

struct GLibScheduler::PendingTimer {
  GLibScheduler* owner;
  TimerId id;
  Callback callback;
};

namespace {

// GLib holds callback data as void* and frees it through a destroy notify;
// ownership passes to GLib here and comes back in destroyData.
template <class T>
void* giveToGLib(std::unique_ptr<T> data) {
  return data.release();
}

template <class T>
void destroyData(void* data) {
  std::unique_ptr<T> owned(static_cast<T*>(data));
}

int runPosted(void* data) {
  (*static_cast<Scheduler::Callback*>(data))();
  return G_SOURCE_REMOVE;
}

}  // namespace

GLibScheduler::GLibScheduler(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())) {}

GLibScheduler::~GLibScheduler() {
  for (auto& [id, source] : timers_) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  g_main_context_unref(context_);
}

void GLibScheduler::post(Callback callback) {
  // An idle source always runs in a later turn, even when posted from the loop
  // thread itself (g_main_context_invoke would run it inline there).
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runPosted,
                        giveToGLib(std::make_unique<Callback>(std::move(callback))),
                        destroyData<Callback>);
  g_source_attach(source, context_);
  g_source_unref(source);
}

int GLibScheduler::fireTimer(void* data) {
  auto* pending = static_cast<PendingTimer*>(data);
  GLibScheduler* owner = pending->owner;
  auto found = owner->timers_.find(pending->id);
  if (found != owner->timers_.end()) {
    GSource* source = found->second;
    owner->timers_.erase(found);
    // The callback may start or cancel other timers; keep ours alive until it returns.
    Callback callback = std::move(pending->callback);
    g_source_unref(source);
    callback();
  }
  return G_SOURCE_REMOVE;
}

Scheduler::TimerId GLibScheduler::startTimer(Milliseconds delay, Callback callback) {
  const TimerId id = nextTimerId_++;
  const auto ms = delay.count() < 0 ? 0 : delay.count();
  GSource* source = g_timeout_source_new(static_cast<guint>(ms));
  g_source_set_callback(
      source, fireTimer,
      giveToGLib(std::make_unique<PendingTimer>(PendingTimer{this, id, std::move(callback)})),
      destroyData<PendingTimer>);
  g_source_attach(source, context_);
  timers_.emplace(id, source);
  return id;
}

void GLibScheduler::cancelTimer(TimerId id) {
  auto found = timers_.find(id);
  if (found == timers_.end())
    return;
  g_source_destroy(found->second);
  g_source_unref(found->second);
  timers_.erase(found);
}

Milliseconds GLibScheduler::monotonicNow() const {
  return std::chrono::duration_cast<Milliseconds>(
      std::chrono::microseconds(g_get_monotonic_time()));
}

TimeMs GLibScheduler::wallNow() const {
  return std::chrono::time_point_cast<Milliseconds>(std::chrono::system_clock::now());
}

bool GLibScheduler::runOnce(bool mayBlock) {
  return g_main_context_iteration(context_, mayBlock) != FALSE;
}

}  // namespace kovra::async
