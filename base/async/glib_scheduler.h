#pragma once

// Scheduler over a GLib main context: posts become idle sources, timers become
// timeout sources, both attached to the context and so run by its loop.

#include <map>
#include <memory>
#include <mutex>

#include "base/async/scheduler.h"

struct _GMainContext;
struct _GSource;

namespace kovra::async {

class GLibScheduler final : public Scheduler {
 public:
  // Uses the process's default main context when `context` is null.
  explicit GLibScheduler(_GMainContext* context = nullptr);
  ~GLibScheduler() override;
  GLibScheduler(const GLibScheduler&) = delete;
  GLibScheduler& operator=(const GLibScheduler&) = delete;

  void post(Callback callback) override;
  TimerId startTimer(Milliseconds delay, Callback callback) override;
  void cancelTimer(TimerId id) override;
  Milliseconds monotonicNow() const override;
  TimeMs wallNow() const override;
  bool runOnce(bool mayBlock) override;

 private:
  struct PendingTimer;
  static int fireTimer(void* data);

  _GMainContext* context_;
  TimerId nextTimerId_ = 1;
  std::map<TimerId, _GSource*> timers_;
};

}  // namespace kovra::async
