/*
 * Counts worker threads out in two stages: wait_for_all() polls until none is live, then waits,
 * without the lock, for each listed thread to exit.
 */
#include "engine/worker_threads.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/thread_end.h"

void WorkerThreads::ended(double cpu_seconds, long thread_id) {
  ended_cpu_us_ += std::llround(cpu_seconds * 1e6);
  {
    std::lock_guard<std::mutex> g(lock_);
    // Those long gone are forgotten, so a long run keeps a short list.
    if (ending_.size() >= 64) std::erase_if(ending_, [](long t) { return !thread_exists(t); });
    ending_.push_back(thread_id);
  }
  // Last, so that whoever sees 0 finds the CPU time added and the id listed.
  --live_;
}

void WorkerThreads::wait_for_all() {
  while (live() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::vector<long> ending;
  {
    std::lock_guard<std::mutex> g(lock_);
    ending.swap(ending_);
  }
  for (long id : ending) wait_for_thread_end(id);
}
