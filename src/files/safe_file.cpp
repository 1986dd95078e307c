/*
 * Writes bytes completely or reports why it could not. The two loops push a buffer into an open
 * file or descriptor until nothing is left. Both write_file_atomically forms go through
 * write_atomically, which fills a QSaveFile and commits it only after the writing succeeded.
 */
#include "files/safe_file.h"

#include <unistd.h>

#include <QSaveFile>
#include <cerrno>

bool write_whole(QFileDevice& file, const QByteArray& bytes) {
  qint64 done = 0;
  while (done < bytes.size()) {
    const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
    // Zero counts as a failure too, or the loop would spin without moving on.
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // write() sets no errno when it returns 0, so a stale value would be reported.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

QString write_atomically(const QString& path, const std::function<bool(QFileDevice&)>& write,
                         bool direct_fallback) {
  QSaveFile file(path);
  file.setDirectWriteFallback(direct_fallback);
  // Unbuffered, and every write checked: a buffered QSaveFile flushes inside
  // commit(), and a failure there (disk full) still renames the cut-off copy
  // into place.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
  // The file's own error is checked as well, in case `write` returns true after a failed write.
  if (!write(file) || !file.flush() || file.error() != QFileDevice::NoError) {
    // Read before cancelWriting(), which puts an error text of its own in place.
    const QString error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
  return {};
}

}  // namespace

QString write_file_atomically(const QString& path, const QByteArray& bytes, bool direct_fallback) {
  return write_atomically(
      path, [&bytes](QFileDevice& file) { return write_whole(file, bytes); }, direct_fallback);
}

QString write_file_atomically(const QString& path, const std::function<bool(QFileDevice&)>& write) {
  return write_atomically(path, write, false);
}
