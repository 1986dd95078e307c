// The count of a run's worker threads: each thread counts from its start to
// its last step, and the wait for all of them returns only once every
// thread is gone entirely, its exit included.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/worker_threads.h"
#include "platform/thread_end.h"
#include "support/wait.h"

TEST(WorkerThreads, TheWaitEndsOnlyWhenEveryThreadIsGone) {
  WorkerThreads threads;
  std::atomic<bool> go{false};
  std::atomic<long> ids[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    threads.started();
    std::thread([&threads, &go, &ids, i] {
      ids[i] = current_thread_id();
      while (!go) std::this_thread::yield();
      threads.ended(0.25, current_thread_id());
    }).detach();
  }
  EXPECT_EQ(threads.live(), 3);
  ASSERT_TRUE(wait_for([&] { return ids[0] && ids[1] && ids[2]; }, 10000));
  go = true;
  threads.wait_for_all();
  EXPECT_EQ(threads.live(), 0);
  for (const auto& id : ids) EXPECT_FALSE(thread_exists(id.load())) << id.load();
  EXPECT_DOUBLE_EQ(threads.ended_cpu_seconds(), 0.75);
}
