#include "files/gathered_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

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
    if (pending_fd_ >= 0) return;  // the waiting sync takes this write too
    pending_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (pending_fd_ < 0) {
      failed_ = true;
      return;
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
}

void GatheredSync::run() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    wake_.wait(g, [this] { return stop_ || pending_fd_ >= 0; });
    if (pending_fd_ < 0) return;  // told to stop, nothing left to sync
    const int fd = pending_fd_;
    pending_fd_ = -1;
    g.unlock();
    if (::fdatasync(fd) != 0) failed_ = true;
    ::close(fd);
    ++syncs_;
    g.lock();
    // Requests that come meanwhile wait for the interval to pass, and are
    // then synced together; an end of the program does not wait for it.
    wake_.wait_for(g, std::chrono::milliseconds(interval_ms_), [this] { return stop_; });
  }
}
