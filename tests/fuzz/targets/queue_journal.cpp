// The saved queue's journal as the start-up reads it beside its list: the
// input's first line is the list, the rest the journal's edits. Whatever
// the bytes, every line read is one non-empty path, and a journal that was
// read to its end takes one more edit exactly as it says.
#include "engine/queue_saver.h"
#include "fuzz_target.h"

FUZZ_TARGET(queue_journal) {
  const QByteArray bytes = fuzz_bytes(data, size);
  const qsizetype cut = bytes.indexOf('\n');
  const QByteArray list = cut < 0 ? bytes : bytes.left(cut + 1);
  const QByteArray edits = cut < 0 ? QByteArray() : bytes.mid(cut + 1);
  const QStringList listed = QueueSaver::lines_of(list);

  // Not made for this list: the list alone.
  FUZZ_CHECK(QueueSaver::replay(list, edits) == listed ||
             edits.contains(QueueSaver::journal_header(list)));

  const QByteArray journal = QueueSaver::journal_header(list) + edits;
  bool whole = false;
  const QStringList lines = QueueSaver::replay(list, journal, &whole);
  const qsizetype added = edits.count('+');
  FUZZ_CHECK(lines.size() <= listed.size() + added);
  for (const QString& line : lines) {
    FUZZ_CHECK(!line.isEmpty());
    FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
  }
  if (whole) {
    const QStringList more = QueueSaver::replay(list, journal + "+/added\r\n");
    FUZZ_CHECK(more == lines + QStringList{"/added"});
    if (!lines.isEmpty()) {
      const QByteArray first = lines.constFirst().toLocal8Bit();
      const QStringList fewer = QueueSaver::replay(list, journal + "-" + first + "\r\n");
      FUZZ_CHECK(fewer == lines.mid(1));
    }
  }
  return 0;
}
