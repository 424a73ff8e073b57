#pragma once

// Threads for blocking work (SQLite statements, file I/O). A pool of one
// thread runs its jobs one at a time, in submission order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kovra::async {

class WorkerPool {
 public:
  // `name` names the threads (at most 15 characters show up in tools).
  WorkerPool(unsigned threads, std::string name);
  // Runs every job already submitted, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Thread-safe. A job must not throw; offload() wraps jobs so that they don't.
  void submit(std::function<void()> job);

  // The process-wide pool for general blocking work.
  static WorkerPool& shared();

  // Jobs submitted to any pool and not yet finished. Tests wait for zero
  // before they call the loop idle.
  static std::size_t jobsInFlight();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kovra::async
