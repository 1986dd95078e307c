// One line of history.dat: its fields, its grid row and its link block.
#include "fuzz_target.h"
#include "history/history_entry.h"
#include "text/language.h"

FUZZ_TARGET(history_line) {
  static const bool texts = (apply_english_texts(), true);
  (void)texts;
  const QString line = QString::fromLocal8Bit(fuzz_bytes(data, size));

  const QStringList fields = split_history_line(line);
  // The grid counts fields on the bytes; the count must be the split's.
  FUZZ_CHECK(has_all_fields(fuzz_bytes(data, size)) == (fields.size() >= history_field_count));
  (void)history_row(fields);
  QString error;
  const QStringList block = entry_block(fields, &error);
  FUZZ_CHECK(!block.isEmpty() || !error.isEmpty() || fields.isEmpty());

  // A name stored by the program is one field, whatever the file was called.
  const QString name = history_file_name(line);
  const QStringList stored =
      split_history_line(name + QStringLiteral("|d|r|1|01.01.2026 10:00:00"));
  FUZZ_CHECK(!stored.isEmpty() && stored.first() == name);
  return 0;
}
