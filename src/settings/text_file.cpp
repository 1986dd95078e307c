/*
 * Turns text into lists of lines and back; reading decodes the file's bytes from the system's code
 * page before splitting them.
 */
#include "settings/text_file.h"

#include <QFile>

QStringList split_text_lines(const QString& text) {
  QStringList lines;
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines << text.mid(start, i - start);
    // Steps over the LF of a CR LF pair, which would otherwise count as an empty line.
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

QByteArray text_file_bytes(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes += line.toLocal8Bit();
    bytes += "\r\n";
  }
  return bytes;
}

QString read_text_file(const QString& path, QStringList* lines) {
  lines->clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
  const QByteArray bytes = file.readAll();
  // readAll() also returns bytes when it fails midway, so only the error state tells a partial
  // read.
  if (file.error() != QFileDevice::NoError)
    return QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
  *lines = split_text_lines(QString::fromLocal8Bit(bytes));
  return {};
}
