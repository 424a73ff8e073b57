/*
 * Simulates a scheduler: posted callbacks wait in a queue and timers in a map sorted by due time,
 * and advance steps from one due timer to the next. Only the queue is guarded by the mutex, so
 * other threads may post, while timers and time belong to the loop thread.
 */
#include "base/async/virtual_clock.h"

#include <algorithm>

namespace kovra::async {

VirtualClock::VirtualClock(TimeMs start) : start_(start) {}

void VirtualClock::post(Callback callback) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(callback));
  }
  postedChanged_.notify_all();
}

Scheduler::TimerId VirtualClock::startTimer(Milliseconds delay, Callback callback) {
  const TimerId id = nextTimerId_++;
  // A negative delay counts as zero, so no timer falls due before the present.
  const Milliseconds due = elapsed_ + std::max(delay, Milliseconds(0));
  timers_.emplace(std::pair(due, id), std::move(callback));
  return id;
}

void VirtualClock::cancelTimer(TimerId id) {
  // The map is sorted by due time first, so finding an id means scanning it; an id that has
  // already fired matches nothing.
  std::erase_if(timers_, [id](const auto& entry) { return entry.first.second == id; });
}

int VirtualClock::runReady() {
  int ran = 0;
  for (;;) {
    Callback next;
    {
      std::lock_guard lock(postedMutex_);
      if (posted_.empty())
        return ran;
      next = std::move(posted_.front());
      posted_.pop_front();
    }
    // Called with the mutex released, because the callback may itself post.
    next();
    ++ran;
  }
}

void VirtualClock::advance(Milliseconds duration) {
  const Milliseconds target = elapsed_ + duration;
  // Posted work goes first, as it may start timers that fall due within this span.
  runReady();
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    auto first = timers_.begin();
    // Time stops at each due moment, so a timer started by the callback counts from there:
    // advancing 10ms, one fired at 4ms can start another for 5ms, which fires at 9ms.
    elapsed_ = first->first.first;
    Callback callback = std::move(first->second);
    // Erased before the call, since the callback may start or cancel timers and so change the map.
    timers_.erase(first);
    callback();
    runReady();
  }
  elapsed_ = target;
  runReady();
}

bool VirtualClock::waitForPosted(std::chrono::milliseconds limit) {
  std::unique_lock lock(postedMutex_);
  return postedChanged_.wait_for(lock, limit, [this] { return !posted_.empty(); });
}

bool VirtualClock::runOnce(bool mayBlock) {
  if (runReady() > 0)
    return true;
  if (!mayBlock)
    return false;
  // Virtual time never moves by itself; blocking only waits for worker results.
  waitForPosted(std::chrono::milliseconds(50));
  return runReady() > 0;
}

}  // namespace kovra::async
