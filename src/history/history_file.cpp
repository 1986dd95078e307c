#include "history/history_file.h"

#include <QFile>
#include <QFileInfo>

#include "files/app_dir.h"
#include "files/regular_file.h"
#include "files/safe_file.h"
#include "platform/file_lock.h"

QString history_path() { return app_dir + QStringLiteral("history.dat"); }

bool ensure_history_file(const QString& path) {
  if (QFileInfo::exists(path)) return true;
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || QFileInfo::exists(path);
}

QString append_history_line(const QString& path, const QString& line, HistoryAppend* added,
                            int lock_timeout_ms) {
  QString why;
  bool looked = false;
  // The window and the command-line uploader may append at the same time:
  // under the lock one of them reads the file's end and writes its entry. A
  // rewrite renames a new file over the old one; a writer that waited on the
  // old one writes to the new one instead.
  for (int attempt = 0; attempt < 10; ++attempt) {
    QFile file(path);
    // Unbuffered: the whole entry goes to the system in one write.
    const QIODevice::OpenMode mode =
        QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered;
    // Mostly the file is there, and one open for reading and writing shows
    // it readable too. Anything else is looked at first: what is no regular
    // file or cannot be read is never written to, and only a missing file
    // is made.
    if (open_regular_file(file, mode | QIODevice::ExistingOnly) != FileUse::Usable) {
      if (!looked) {
        looked = true;
        QFile reader(path);
        const FileUse use = open_regular_file(reader, QIODevice::ReadOnly, &why);
        if (use != FileUse::Usable && use != FileUse::Missing)
          return QStringLiteral("Cannot read %1: %2").arg(path, file_use_reason(use, 0, why));
      }
      const FileUse use = open_regular_file(file, mode, &why);
      // Readable but not to be written (a read-only file or folder): the
      // system's reason, not "cannot be read".
      if (use == FileUse::Unreadable) return QStringLiteral("Cannot write %1: %2").arg(path, why);
      if (use != FileUse::Usable)
        return QStringLiteral("Cannot write %1: %2").arg(path, file_use_reason(use, 0, why));
    }
    const FileLock lock(file, lock_timeout_ms);
    if (!lock.held()) return QStringLiteral("Cannot write %1: %2").arg(path, lock.error());
    if (!still_names(file, path)) continue;
    const qint64 old_size = file.size();
    QByteArray bytes;
    if (old_size > 0) {
      char last = 0;
      if (!file.seek(old_size - 1) || file.read(&last, 1) != 1)
        return QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
      if (last != '\n' && last != '\r') bytes += "\r\n";
    }
    bytes += line.toLocal8Bit();
    bytes += "\r\n";
    if (!write_whole(file, bytes) || !file.flush()) {
      const QString error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
      file.resize(old_size);  // no half entry stays behind
      return error;
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
      return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    if (added) *added = {old_size, bytes};
    return {};
  }
  return QStringLiteral("Cannot write %1: it keeps being replaced").arg(path);
}

QString write_history(const QString& path, const QStringList& lines) {
  const HistoryRewriteLock lock(path);
  return write_file_atomically(path, text_file_bytes(lines));
}

HistoryRewriteLock::HistoryRewriteLock(const QString& path) : file_(path) {
  // A file that cannot be opened is not rewritten either; nothing to guard.
  if (open_regular_file(file_, QIODevice::ReadOnly) == FileUse::Usable) lock_.emplace(file_);
}

HistoryRewriteLock::~HistoryRewriteLock() = default;
