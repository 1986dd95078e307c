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
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class GatheredSync {
 public:
  // `sync` puts an open file's data on the disk (fdatasync unless given).
  explicit GatheredSync(int interval_ms, std::function<int(int fd)> sync = {});
  // Syncs what is still asked for, then ends the thread.
  ~GatheredSync();
  GatheredSync(const GatheredSync&) = delete;
  GatheredSync& operator=(const GatheredSync&) = delete;

  // Asks for the data written so far to the open file `fd` to reach the
  // disk. The file is taken by a duplicate of `fd`, so the caller may close
  // it meanwhile. A request for a file that already waits is part of that
  // sync; one for another file (a file written in place of the first) waits
  // beside it, so each is synced.
  void request(int fd);
  // Syncs done so far.
  int syncs() const { return syncs_.load(); }
  // A sync failed since the last call (the caller then writes the file
  // again, with a sync of its own).
  bool take_failure() { return failed_.exchange(false); }

 private:
  void run();

  const int interval_ms_;
  const std::function<int(int)> sync_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::thread thread_;
  std::vector<int> pending_;  // duplicates, one per file
  bool stop_ = false;
  std::atomic<int> syncs_{0};
  std::atomic<bool> failed_{false};
};
