// The threads of one run's upload workers: how many still run, the CPU time
// the ended ones used, and the threads that have done their last step but
// may still be in their exit (platform/thread_end.h). The run control owns
// it and hands it to each worker, which keeps it while its thread runs; the
// program waits through it for every thread before it ends.
#pragma once

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <vector>

class WorkerThreads {
 public:
  // Workers whose thread has not finished yet (tests wait for 0).
  int live() const { return live_.load(); }
  // The CPU time the threads of the ended workers used (the benchmark's
  // account of the upload's own cost); final once live() is 0.
  double ended_cpu_seconds() const { return static_cast<double>(ended_cpu_us_.load()) / 1e6; }
  // Waits until every worker has ended and its thread is gone entirely
  // (before the program ends: no thread of a worker outlives it).
  void wait_for_all();

  // A worker's thread is about to start (on the thread that starts it).
  void started() { ++live_; }
  // On the worker's thread, its last step: the CPU time it used and its
  // system id.
  void ended(double cpu_seconds, long thread_id);

 private:
  std::atomic<int> live_{0};
  std::atomic<qint64> ended_cpu_us_{0};
  std::mutex lock_;
  std::vector<long> ending_;  // threads that have done their last step
};
