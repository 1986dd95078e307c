#include "files/gathered_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <utility>

namespace {

bool same_file(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

GatheredSync::GatheredSync(int interval_ms, std::function<int(int)> sync)
    : interval_ms_(interval_ms),
      sync_(sync ? std::move(sync) : [](int fd) { return ::fdatasync(fd); }) {}

GatheredSync::~GatheredSync() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void GatheredSync::request(int fd) {
  if (fd < 0) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (const int waiting : pending_)
      if (same_file(waiting, fd)) return;  // the waiting sync takes this write too
    const int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) {
      failed_ = true;
      return;
    }
    pending_.push_back(dup);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
}

void GatheredSync::run() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    wake_.wait(g, [this] { return stop_ || !pending_.empty(); });
    if (pending_.empty()) return;  // told to stop, nothing left to sync
    const std::vector<int> files = std::exchange(pending_, {});
    g.unlock();
    for (const int fd : files) {
      if (sync_(fd) != 0) failed_ = true;
      ::close(fd);
    }
    ++syncs_;
    g.lock();
    // Requests that come meanwhile wait for the interval to pass, and are
    // then synced together; an end of the program does not wait for it.
    wake_.wait_for(g, std::chrono::milliseconds(interval_ms_), [this] { return stop_; });
  }
}
