// An exclusive lock on a file that several programs append to: the window and
// the command-line uploader both add lines to history.dat and to a links
// file, and may run at the same time. Advisory: every writer of the program
// takes it; a rewrite that renames a new file over the old one takes it too
// and keeps it until the rename is done.
#pragma once

#include <QString>

class QFileDevice;

class FileLock {
 public:
  // Waits for the lock on the open `file` for at most `timeout_ms` (below
  // 0: as long as it takes); held() says whether it was got (a writer holds
  // it only for one short write). A termination signal that comes while it
  // waits is handed to the program's watch at once (termination_signals.h).
  explicit FileLock(QFileDevice& file, int timeout_ms = 10000);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return held_; }
  // Why the lock was not got.
  QString error() const { return error_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  QString error_;
};

// Whether the open `file` is still the one `path` names: a rewrite may have
// renamed a new file over it while its writer waited for the lock.
bool still_names(QFileDevice& file, const QString& path);
