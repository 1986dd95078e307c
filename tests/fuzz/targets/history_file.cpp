// history.dat as a whole: the line index, and a deletion that must keep
// every other line's bytes; the same bytes read from a file, where the index
// stops at the first line with too few fields and the rest goes along unread.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QList>

#include "fuzz_target.h"
#include "history/history_text.h"

FUZZ_TARGET(history_file) {
  const QByteArray bytes = fuzz_bytes(data, size);
  const HistoryText text(bytes);
  const qsizetype count = text.line_count();
  for (qsizetype i = 0; i < count; ++i) (void)text.line_text(i);
  if (count == 0) return 0;

  // Delete every line whose first byte is odd (or the first line).
  QList<int> rows;
  for (qsizetype i = 0; i < count; ++i) {
    const QByteArray line = text.line(i);
    if (i == 0 || (!line.isEmpty() && (line.front() & 1))) rows << int(i);
  }
  const HistoryText kept(text.without_lines(rows));
  FUZZ_CHECK(kept.line_count() == count - rows.size());
  // The rows are in ascending order: one walk over both.
  qsizetype k = 0, r = 0;
  for (qsizetype i = 0; i < count; ++i) {
    if (r < rows.size() && rows[r] == int(i)) {
      ++r;
      continue;
    }
    FUZZ_CHECK(kept.line(k) == text.line(i));
    ++k;
  }

  // From a file: the lines read are the text's, up to and with the first
  // short line, and deleting some of them gives the same bytes.
  static const QString path =
      QDir::temp().filePath(QStringLiteral("vx-fuzz-history-%1.dat").arg(::getpid()));
  QFile file(path);
  FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  FUZZ_CHECK(file.write(bytes) == bytes.size());
  file.close();
  HistoryText read;
  FUZZ_CHECK(read_history_text(path, &read).isEmpty());
  FUZZ_CHECK(read.whole_lines() == text.whole_lines());
  FUZZ_CHECK(read.has_short_line() == text.has_short_line());
  FUZZ_CHECK(read.line_count() == (text.has_short_line() ? text.whole_lines() + 1 : count));
  FUZZ_CHECK(read.size() == text.size());
  for (qsizetype i = 0; i < read.line_count(); ++i) FUZZ_CHECK(read.line(i) == text.line(i));
  QList<int> read_rows;
  for (int row : rows)
    if (row < read.line_count()) read_rows << row;
  FUZZ_CHECK(read.without_lines(read_rows) == text.without_lines(read_rows));
  return 0;
}
