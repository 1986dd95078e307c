#include "settings/safe_file.h"

#include <QSaveFile>

QString write_file_atomically(const QString& path, const QByteArray& bytes, bool direct_fallback) {
  QSaveFile file(path);
  file.setDirectWriteFallback(direct_fallback);
  // Unbuffered, and every write checked: a buffered QSaveFile flushes inside
  // commit(), and a failure there (disk full) still renames the cut-off copy
  // into place.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
  if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
    const QString error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
  return {};
}
