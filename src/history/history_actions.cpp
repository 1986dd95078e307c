#include "history/history_actions.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>

#include "history/history_file.h"

namespace {

QString no_such_line(const QString& path, int row, qsizetype count) {
  return QStringLiteral("%1 has no line %2 (%3 lines)").arg(path).arg(row).arg(count);
}

}  // namespace

QList<HistoryRow> load_history_rows(const QString& path) {
  ensure_history_file(path);
  QList<HistoryRow> rows;
  const HistoryLines file = read_history(path);
  rows.reserve(file.lines.size());
  for (const QString& line : file.lines) {
    rows << history_row(split_history_line(line));
    if (!rows.back().complete) break;
  }
  return rows;
}

namespace {

bool is_break(char c) { return c == '\n' || c == '\r'; }

}  // namespace

qint64 history_sync_size(const QString& path, const QList<HistoryRow>& rows) {
  if (!rows.isEmpty() && !rows.back().complete) return -1;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const qint64 size = file.size();
  if (size == 0) return 0;
  char last = 0;
  if (!file.seek(size - 1) || file.read(&last, 1) != 1 || !is_break(last)) return -1;
  return size;
}

std::optional<QList<HistoryRow>> history_rows_after(const QString& path, qint64 from) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !file.seek(from)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  QList<HistoryRow> rows;
  if (bytes.isEmpty()) return rows;
  if (!is_break(bytes.back())) return std::nullopt;
  for (const QString& line : split_text_lines(QString::fromLocal8Bit(bytes))) {
    rows << history_row(split_history_line(line));
    if (!rows.back().complete) return std::nullopt;
  }
  return rows;
}

QString append_history_entry(const QString& path, bool enabled, const QString& path_cell,
                             const QString& download_link, const QString& delete_link,
                             const QString& size_mb) {
  if (!enabled) return {};
  const QString line = history_entry_line(path_cell, download_link, delete_link, size_mb,
                                          history_stamp(QDateTime::currentDateTime()));
  return append_history_line(path, line);
}

BlockResult read_all_blocks(const QString& path) {
  BlockResult result;
  const HistoryLines file = read_history(path);
  if (!file.ok()) {
    result.error = file.error;
    return result;
  }
  for (const QString& line : file.lines) {
    QString error;
    const QStringList block = entry_block(split_history_line(line), &error);
    if (!error.isEmpty()) {
      result.error = error;
      break;
    }
    result.lines << block;
  }
  return result;
}

BlockResult read_selected_blocks(const QString& path, const QList<int>& rows) {
  BlockResult result;
  for (int row : rows) {
    const HistoryLines file = read_history(path);
    if (!file.ok()) {
      result.error = file.error;
      return result;
    }
    if (row < 0 || row >= file.lines.size()) {
      result.error = no_such_line(path, row, file.lines.size());
      return result;
    }
    result.lines << entry_block(split_history_line(file.lines[row]), &result.error);
    if (!result.ok()) return result;
  }
  return result;
}

BlockResult details_block(const QString& path, int row) {
  BlockResult result;
  const HistoryLines file = read_history(path);
  if (!file.ok()) {
    result.error = file.error;
  } else if (row < 0 || row >= file.lines.size()) {
    result.error = no_such_line(path, row, file.lines.size());
  } else {
    result.lines = entry_block(split_history_line(file.lines[row]), &result.error);
  }
  return result;
}

DeleteResult delete_history_lines(const QString& path, QList<int> rows) {
  DeleteResult result;
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
    HistoryLines file = read_history(path);
    if (!file.ok()) {
      result.error = file.error;
      return result;
    }
    if (*it < 0 || *it >= file.lines.size()) {
      result.error = no_such_line(path, *it, file.lines.size());
      return result;
    }
    file.lines.removeAt(*it);
    // A failed rewrite leaves the line in the file, so its row stays too and
    // the grid keeps matching the file line for line.
    if (write_history(path, file.lines).isEmpty()) result.removed << *it;
  }
  return result;
}

bool clear_history_file(const QString& path) { return write_history(path, {}).isEmpty(); }
