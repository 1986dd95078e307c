// Puts a file's written data on the disk (fdatasync) from a thread of its
// own, at most once per interval however often it is asked.
//
// What write() handed to the system survives a kill of the program at once;
// a sync only guards against a power cut. Syncing after every small append
// would stall the caller on the disk and make the disk write the file's last
// page again for every append; gathered, it writes that page once per
// interval, and the caller never waits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class GatheredSync {
 public:
  explicit GatheredSync(int interval_ms) : interval_ms_(interval_ms) {}
  // Syncs what is still asked for, then ends the thread.
  ~GatheredSync();
  GatheredSync(const GatheredSync&) = delete;
  GatheredSync& operator=(const GatheredSync&) = delete;

  // Asks for the data written so far to the open file `fd` to reach the
  // disk. The file is taken by a duplicate of `fd`, so the caller may close
  // it meanwhile. A request made while an earlier one still waits is part
  // of it.
  void request(int fd);
  // Syncs done so far.
  int syncs() const { return syncs_.load(); }
  // A sync failed since the last call (the caller then writes the file
  // again, with a sync of its own).
  bool take_failure() { return failed_.exchange(false); }

 private:
  void run();

  const int interval_ms_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::thread thread_;
  int pending_fd_ = -1;
  bool stop_ = false;
  std::atomic<int> syncs_{0};
  std::atomic<bool> failed_{false};
};
