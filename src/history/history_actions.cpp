/*
 * Carries out the reading, adding, deleting, clearing and undoing of history entries. The block
 * readers split lines into fields and turn them into labelled blocks, with an error text beside
 * what was built. Deleting, clearing and undoing take a HistoryRewriteLock before they read, then
 * replace the file through write_file_atomically. A deletion or clear hands back a HistoryUndo,
 * whose old text and written size let undo_history_change rebuild the old file and keep later
 * additions.
 */
#include "history/history_actions.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "files/regular_file.h"
#include "files/safe_file.h"
#include "history/history_file.h"
#include "text/language.h"

namespace {

QString no_such_line(const QString& path, int row, qsizetype count) {
  return QStringLiteral("%1 has no line %2 (%3 lines)").arg(path).arg(row).arg(count);
}

}  // namespace

HistoryText load_history_text(const QString& path, QString* refused) {
  ensure_history_file(path);
  HistoryText text;
  FileUse use = FileUse::Usable;
  read_history_text(path, &text, &use);
  // Only NotAFile is reported; every other outcome, a failed read included, clears `refused`.
  if (refused)
    *refused = use == FileUse::NotAFile
                   ? QString(msg(Msg::FileNotUsed)).arg(path, file_use_reason(use))
                   : QString();
  return text;
}

QString append_history_entry(const QString& path, bool enabled, const QString& path_cell,
                             const QString& download_link, const QString& delete_link,
                             const QString& size_mb, HistoryAppend* added,
                             int lock_timeout_ms, const QDateTime& when) {
  if (!enabled) return {};
  const QString line =
      history_entry_line(path_cell, download_link, delete_link, size_mb,
                         history_stamp(when.isNull() ? QDateTime::currentDateTime() : when));
  return append_history_line(path, line, added, lock_timeout_ms);
}

BlockResult read_all_blocks(const QString& path) {
  BlockResult result;
  HistoryText text;
  result.error = read_history_text(path, &text);
  if (!result.ok()) return result;
  result.lines.reserve(text.line_count() * 6);
  for (qsizetype i = 0; i < text.line_count(); ++i) {
    QString error;
    const QStringList block = entry_block(split_history_line(text.line_text(i)), &error);
    if (!error.isEmpty()) {
      // The block cut short is dropped, so the lines hold whole blocks only.
      result.error = error;
      break;
    }
    result.lines << block;
  }
  return result;
}

BlockResult read_selected_blocks(const QString& path, const QList<int>& rows) {
  BlockResult result;
  if (rows.isEmpty()) return result;
  HistoryText text;
  result.error = read_history_text(path, &text);
  if (!result.ok()) return result;
  result.lines.reserve(rows.size() * 6);
  for (int row : rows) {
    if (row < 0 || row >= text.line_count()) {
      result.error = no_such_line(path, row, text.line_count());
      return result;
    }
    // Unlike read_all_blocks, this also keeps the lines of a block cut short. A row given twice
    // gives its block twice.
    result.lines << entry_block(split_history_line(text.line_text(row)), &result.error);
    if (!result.ok()) return result;
  }
  return result;
}

BlockResult details_block(const QString& path, int row) {
  BlockResult result;
  QByteArray line;
  qsizetype line_count = 0;
  if (row < 0) {
    result.error = no_such_line(path, row, 0);
    return result;
  }
  result.error = read_history_line(path, row, &line, &line_count);
  if (!result.ok()) return result;
  result.lines = entry_block(split_history_line(QString::fromLocal8Bit(line)), &result.error);
  return result;
}

DeleteResult delete_history_lines(const QString& path, QList<int> rows) {
  DeleteResult result;
  // {4, 1, 4} becomes {1, 4}: the first and last entries are then the extremes, which is all the
  // range check below has to look at.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.isEmpty()) return result;
  // Taken before the read and held until the return: an entry added by append_history_line between
  // the read and the rename would be lost with the old file.
  const HistoryRewriteLock lock(path);
  HistoryText text;
  result.error = read_history_text(path, &text);
  if (!result.error.isEmpty()) return result;
  // The work goes from the highest index down, so a selection that reaches
  // past the file's end fails before anything is removed.
  if (rows.back() >= text.line_count() || rows.front() < 0) {
    const int bad_row = rows.back() >= text.line_count() ? rows.back() : rows.front();
    result.error = no_such_line(path, bad_row, text.line_count());
    return result;
  }
  // One rewrite for all of them, piece by piece. When it fails the file
  // keeps every line, so no row is reported removed and the grid keeps
  // matching the file.
  qint64 written = 0;
  const QString failure = write_file_atomically(path, [&](QFileDevice& out) {
    if (!text.write_without_lines(rows, &out)) return false;
    // The position after the last byte is the new file's size; an undo takes everything beyond it
    // as added later.
    written = out.pos();
    return true;
  });
  if (!failure.isEmpty()) return result;
  std::reverse(rows.begin(), rows.end());
  result.removed = std::move(rows);
  read_history_text(path, &result.text);
  // The file read before stays open: its bytes outlive the rename.
  text.forget_lines();
  result.undo = {std::move(text), written};
  return result;
}

// The old text is read under the same lock as the rewrite, and a failed read does not stop the
// clearing. The undo gets a written size of 0, so whatever the file holds later counts as added.
bool clear_history_file(const QString& path, HistoryUndo* undo) {
  const HistoryRewriteLock lock(path);
  HistoryText before;
  if (undo) read_history_text(path, &before);
  if (!write_file_atomically(path, QByteArray()).isEmpty()) return false;
  if (undo) {
    before.forget_lines();
    *undo = {std::move(before), 0};
  }
  return true;
}

QString undo_history_change(const QString& path, const HistoryUndo& undo) {
  const HistoryRewriteLock lock(path);
  QFile now(path);
  qint64 now_size = 0;
  if (open_regular_file(now, QIODevice::ReadOnly | QIODevice::Unbuffered) == FileUse::Usable)
    now_size = now.size();
  else if (QFileInfo::exists(path))
    return QStringLiteral("Cannot read %1: %2").arg(path, now.errorString());
  // If the old file had 1000 bytes, the deletion wrote 900 and 80 were added since, the file now
  // has 980 and the undo writes 1000 + 80 = 1080. A missing file counts as size 0: accepted after
  // a clear, refused after a deletion that left bytes.
  if (now_size < undo.written_size) return msg(Msg::HistoryUndoChanged).arg(path);
  return write_file_atomically(path, [&](QFileDevice& out) {
    if (!undo.before.write_without_lines({}, &out)) return false;
    // What was added since goes after it, as it stands.
    if (now_size > undo.written_size && !now.seek(undo.written_size)) return false;
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qint64 left = now_size - undo.written_size; left > 0;) {
      const qint64 got = now.read(piece.data(), std::min<qint64>(left, piece.size()));
      // A read that ends before `left` reaches 0 fails the whole rewrite, so the file in place
      // stays.
      if (got <= 0 || out.write(piece.constData(), got) != got) return false;
      left -= got;
    }
    return true;
  });
}
