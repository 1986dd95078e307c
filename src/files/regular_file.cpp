/*
 * Opens, reads and measures files without waiting on a pipe. open_regular_file() opens first and
 * then judges the descriptor it got, so the file checked is the file used; read_regular_file()
 * adds a size limit to that. Both answer with a FileUse, which file_use_reason() turns into text.
 */
#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "text/language.h"

// On Usable, `file` owns the descriptor and closes it; on every other result it is closed here.
// `why` is set only for Unreadable.
FileUse open_regular_file(QFile& file, QIODevice::OpenMode mode, QString* why) {
  const bool writes = mode & QIODevice::WriteOnly;
  const bool creates = writes && !(mode & QIODevice::ExistingOnly);
  int flags = O_CLOEXEC | O_NONBLOCK;
  if (writes)
    flags |= ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY) | (creates ? O_CREAT : 0);
  else
    flags |= O_RDONLY;
  if (mode & QIODevice::Append) flags |= O_APPEND;
  if (mode & QIODevice::NewOnly) flags |= O_EXCL;
  const QByteArray name = QFile::encodeName(file.fileName());
  // O_NONBLOCK: opening a pipe that has no writer would wait for one.
  const int fd = ::open(name.constData(), flags, 0666);
  if (fd < 0) {
    // Kept at once, since lstat() below may overwrite errno.
    const int error = errno;
    struct stat link {};
    if (error == ENOENT && !creates)
      return ::lstat(name.constData(), &link) == 0 ? FileUse::NotAFile  // a link to nothing
                                                   : FileUse::Missing;
    // A socket or a pipe without a reader (ENXIO), a folder opened for writing (EISDIR), links in
    // a circle (ELOOP).
    if (error == ENXIO || error == EISDIR || error == ELOOP) return FileUse::NotAFile;
    if (why) *why = QString::fromLocal8Bit(std::strerror(error));
    return FileUse::Unreadable;
  }
  struct stat st {};
  // A folder opens without error for reading, so only the descriptor's type rules it out.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return FileUse::NotAFile;
  }
  // A regular file never blocks; reads and writes go on as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Emptied only now that it is known to be a regular file; Append keeps the contents even if
  // Truncate is set too.
  if ((mode & QIODevice::Truncate) && writes && !(mode & QIODevice::Append) &&
      ::ftruncate(fd, 0) != 0) {
    if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return FileUse::Unreadable;
  }
  if (!file.open(fd, mode & ~(QIODevice::Truncate | QIODevice::NewOnly | QIODevice::ExistingOnly),
                 QFileDevice::AutoCloseHandle)) {
    if (why) *why = file.errorString();
    ::close(fd);
    return FileUse::Unreadable;
  }
  return FileUse::Usable;
}

FileUse read_regular_file(const QString& path, qint64 max_bytes, QByteArray* bytes, QString* why) {
  bytes->clear();
  QFile file(path);
  const FileUse use = open_regular_file(file, QIODevice::ReadOnly, why);
  if (use != FileUse::Usable) return use;
  if (file.size() > max_bytes) return FileUse::TooLarge;
  // No more than the limit, should the file have grown meanwhile; and a
  // buffer of the file's size, not of the limit.
  QByteArray read = file.read(qMin(file.size(), max_bytes) + 1);
  if (file.error() != QFileDevice::NoError) {
    if (why) *why = file.errorString();
    return FileUse::Unreadable;
  }
  // With a limit of 100, a file of 100 bytes is asked for 101: getting the extra byte shows it has
  // outgrown the limit.
  if (read.size() > max_bytes) return FileUse::TooLarge;
  *bytes = std::move(read);
  return FileUse::Usable;
}

QString file_use_reason(FileUse use, qint64 max_bytes, const QString& why) {
  switch (use) {
    case FileUse::Usable:
    case FileUse::Missing:
      return {};
    case FileUse::NotAFile:
      return msg(Msg::FileNotRegular);
    case FileUse::TooLarge:
      // Whole MiB, rounded down: 5242880 bytes show as 5.
      return QString(msg(Msg::FileTooLarge)).arg(max_bytes / (1024 * 1024));
    case FileUse::Unreadable:
      return QString(msg(Msg::FileUnreadable)).arg(why);
  }
  return {};
}

PathKind path_kind(const QString& path) {
  PathKind kind;
  struct stat st {};
  // stat() follows links: a link to a folder is a folder, and a dangling link does not exist.
  if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return kind;
  kind.exists = true;
  kind.file = S_ISREG(st.st_mode);
  kind.folder = S_ISDIR(st.st_mode);
  return kind;
}

// Opens the file rather than only asking stat(), so one that may not be read gives -1 instead of
// its size.
qint64 readable_file_size(const QString& path, QString* why) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return -1;
  }
  ::close(fd);
  return qint64(st.st_size);
}
