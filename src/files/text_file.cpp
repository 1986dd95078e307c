/*
 * Converts between the bytes of a line file and a list of lines: reading decodes the code page and
 * then splits, writing encodes line by line.
 */
#include "files/text_file.h"

QStringList split_text_lines(const QString& text) {
  QStringList lines;
  const qsizetype n = text.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines << text.mid(start, i - start);
    // The LF of a CR LF is skipped here, or it would end a second, empty line: a, CR, LF, LF, b
    // gives "a", "" and "b".
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines << text.mid(start);
  return lines;
}

QByteArray text_file_bytes(const QStringList& lines) {
  QByteArray bytes;
  // Room for the usual case (a byte a character) at once, not grown line by line.
  qsizetype guess = 0;
  for (const QString& line : lines) guess += line.size() + 2;
  bytes.reserve(guess);
  for (const QString& line : lines) {
    bytes += line.toLocal8Bit();
    bytes += "\r\n";
  }
  return bytes;
}

FileUse read_text_file(const QString& path, qint64 max_bytes, QStringList* lines, QString* why) {
  lines->clear();
  QByteArray bytes;
  const FileUse use = read_regular_file(path, max_bytes, &bytes, why);
  if (use == FileUse::Usable) *lines = split_text_lines(QString::fromLocal8Bit(bytes));
  return use;
}
