#include "history/history_file.h"

#include <QFile>
#include <QFileInfo>

#include "settings/globals.h"
#include "settings/safe_file.h"

QString history_path() { return app_dir + QStringLiteral("history.dat"); }

bool ensure_history_file(const QString& path) {
  if (QFileInfo::exists(path)) return true;
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || QFileInfo::exists(path);
}

QString append_history_line(const QString& path, const QString& line) {
  bool needs_break = false;
  if (QFileInfo::exists(path)) {
    // The file must be readable before anything is added to it.
    QFile reader(path);
    if (!reader.open(QIODevice::ReadOnly))
      return QStringLiteral("Cannot read %1: %2").arg(path, reader.errorString());
    const qint64 size = reader.size();
    if (size > 0) {
      char last = 0;
      if (!reader.seek(size - 1) || reader.read(&last, 1) != 1)
        return QStringLiteral("Cannot read %1: %2").arg(path, reader.errorString());
      needs_break = last != '\n' && last != '\r';
    }
  }

  QFile file(path);
  // Unbuffered: the whole entry goes to the system in one write.
  if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
    return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
  const qint64 old_size = file.size();
  QByteArray bytes;
  if (needs_break) bytes += "\r\n";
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
  return {};
}

QString write_history(const QString& path, const QStringList& lines) {
  return write_file_atomically(path, text_file_bytes(lines));
}
