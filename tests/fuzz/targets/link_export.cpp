// The links box's export: plain lines, HTML anchors and BBCode.
#include "history/link_export.h"

#include "fuzz_target.h"
#include "text/language.h"

FUZZ_TARGET(link_export) {
  static const bool texts = (apply_english_texts(), true);
  (void)texts;
  // The box's lines, as the page hands them over.
  const QStringList lines = QString::fromUtf8(fuzz_bytes(data, size)).split(QChar('\n'));
  const QStringList downloads = link_values(lines, LinkKind::download);
  (void)link_values(lines, LinkKind::remove);
  (void)both_kinds_copy(lines);
  (void)export_text(both_kinds_save(lines));

  // Whatever a link holds, it cannot add markup: the only tags and quotes in
  // the HTML are the anchor's own.
  for (const QString& html : html_links(downloads)) {
    FUZZ_CHECK(html.count(QChar('<')) == 2 && html.count(QChar('>')) == 2);
    FUZZ_CHECK(html.count(QChar('"')) == 6);
  }
  for (const QString& bb : bbcode_links(downloads))
    FUZZ_CHECK(bb.count(QChar('[')) == 2 && bb.count(QChar(']')) == 2);
  return 0;
}
