// ~queue.tmp as the start-up restore reads it: whatever the file holds
// (another program's line ends, bytes that are no text, NUL, empty lines),
// each line is one path, and what the saver writes back reads back the same.
#include "engine/queue_saver.h"
#include "files/text_file.h"
#include "fuzz_target.h"

FUZZ_TARGET(saved_queue) {
  const QByteArray bytes = fuzz_bytes(data, size);
  const QStringList lines = QueueSaver::lines_of(bytes);
  const qsizetype breaks = bytes.count('\r') + bytes.count('\n');
  FUZZ_CHECK(lines.size() <= breaks + 1);
  for (const QString& line : lines) {
    FUZZ_CHECK(!line.isEmpty());
    FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
  }
  // The saver writes the rows it restored; the next start reads them back.
  FUZZ_CHECK(QueueSaver::lines_of(QueueSaver::bytes_of(lines)) == lines);
  // Bytes that are text come through unchanged: every line is a stretch of
  // the file.
  if (QString::fromLocal8Bit(bytes).toLocal8Bit() == bytes) {
    qsizetype from = 0;
    for (const QString& line : lines) {
      const qsizetype at = bytes.indexOf(line.toLocal8Bit(), from);
      FUZZ_CHECK(at >= 0);
      from = at + line.toLocal8Bit().size();
    }
  }
  return 0;
}
