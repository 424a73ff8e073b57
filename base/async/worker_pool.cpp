/*
 * Runs submitted jobs on a fixed set of threads that share one queue. submit queues a job and
 * wakes a worker; each worker loops in work until the pool is stopping and the queue is empty.
 */
#include "base/async/worker_pool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>

namespace kovra::async {
namespace {
// One count for all pools, hence not a member.
std::atomic<std::size_t> inFlight{0};
}  // namespace

WorkerPool::WorkerPool(unsigned threads, std::string name) {
  // With no thread at all, jobs would be queued and never run.
  threads = std::max(threads, 1u);
  // Linux refuses a thread name longer than 15 characters outright, so it is cut here.
  name.resize(std::min<std::size_t>(name.size(), 15));
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { work(); });
    pthread_setname_np(threads_.back().native_handle(), name.c_str());
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& thread : threads_)
    thread.join();
}

void WorkerPool::submit(std::function<void()> job) {
  // Counted before it is queued; otherwise a quick worker could subtract first and wrap the
  // unsigned count.
  inFlight.fetch_add(1);
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  changed_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Checks the queue rather than stopping_, so jobs still waiting at shutdown are run.
      if (jobs_.empty())
        return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
    // Frees what the job captured before it stops counting as in flight.
    job = nullptr;
    inFlight.fetch_sub(1);
  }
}

WorkerPool& WorkerPool::shared() {
  // hardware_concurrency may return 0 when the number is unknown.
  static WorkerPool pool(std::max(2u, std::thread::hardware_concurrency()), "kovra-worker");
  return pool;
}

std::size_t WorkerPool::jobsInFlight() {
  return inFlight.load();
}

}  // namespace kovra::async
