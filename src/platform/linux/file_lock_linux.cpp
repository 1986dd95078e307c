/*
 * Takes an flock on a file the caller has already opened, and checks whether a path still leads to
 * that file. The lock belongs to the open file, not to its name, so after a wait a writer needs
 * still_names to learn whether a rename has replaced it.
 */
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>

#include "platform/file_lock.h"
#include "platform/termination_signals.h"

FileLock::FileLock(QFileDevice& file, int timeout_ms) : fd_(file.handle()) {
  if (fd_ < 0) {
    error_ = QStringLiteral("the file is not open");
    return;
  }
  QElapsedTimer waited;
  waited.start();
  // Polled rather than blocking, so a writer that hangs cannot hang us.
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    // Checked after a failed try, so a timeout of 0 still makes one attempt.
    if (timeout_ms >= 0 && waited.elapsed() >= timeout_ms) {
      error_ = QStringLiteral("another program keeps the file locked");
      return;
    }
    deliver_waiting_termination_signals();
    QThread::msleep(1);
  }
  error_ = QString::fromLocal8Bit(std::strerror(errno));
}

FileLock::~FileLock() {
  // The descriptor is borrowed, so the file must stay open until this runs.
  if (held_) ::flock(fd_, LOCK_UN);
}

bool still_names(QFileDevice& file, const QString& path) {
  struct stat open_file {
  }, named{};
  if (::fstat(file.handle(), &open_file) != 0) return false;
  if (::stat(QFile::encodeName(path).constData(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}
