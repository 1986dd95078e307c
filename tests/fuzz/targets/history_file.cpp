// history.dat as a whole: the line index, and a deletion that must keep
// every other line's bytes.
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
  return 0;
}
