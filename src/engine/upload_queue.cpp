#include "engine/upload_queue.h"

#include <QFileInfo>
#include <utility>
#include <vector>

#include "text/language.h"
#include "text/number_format.h"

UploadQueue::UploadQueue(QObject* parent) : QAbstractTableModel(parent) {
  headers_ = {"#", "Filename", "Status", "ETA", "", "FilePaths", "FileSizes", "Size"};
}

bool UploadQueue::valid(int row, int col) const {
  return valid_row(row) && col >= 0 && col < COL_COUNT;
}

QString UploadQueue::cell(int row, int col) const {
  if (!valid(row, col)) return {};
  const QueueRow& r = rows_[row];
  const double kb = double(r.size) / 1024;
  switch (col) {
    case COL_NR:
      return QString::number(row + 1);
    case COL_FILENAME:
      return r.name;
    case COL_STATUS:
      return QString::number(r.progress);
    case COL_ETA:
      return r.eta;
    case COL_PATH:
      return r.path;
    case COL_SIZE_KB:
      return format_fixed(kb, 18);
    case COL_SIZE:
      return format_fixed(kb / 1024, 1) + " MB";
    default:
      return {};
  }
}

int UploadQueue::progress(int row) const { return valid_row(row) ? rows_[row].progress : 0; }

void UploadQueue::set_progress(int row, int percent) {
  if (!valid_row(row)) return;
  percent = qBound(0, percent, 100);
  const int before = rows_[row].progress;
  if (before == percent) return;
  rows_[row].progress = percent;
  emit dataChanged(index(row, COL_STATUS), index(row, COL_STATUS));
  if ((before == 100) != (percent == 100)) emit finished_changed(row);
}

void UploadQueue::set_eta(int row, const QString& text) {
  if (!valid_row(row) || rows_[row].eta == text) return;
  rows_[row].eta = text;
  emit dataChanged(index(row, COL_ETA), index(row, COL_ETA));
}

void UploadQueue::set_refused(int row) {
  if (!valid_row(row) || rows_[row].refused) return;
  rows_[row].refused = true;
  emit dataChanged(index(row, COL_STATUS), index(row, COL_STATUS));
  set_progress(row, 100);
}

void UploadQueue::set_links(int row, const QString& download_link, const QString& delete_link) {
  if (!valid_row(row)) return;
  rows_[row].download_link = download_link;
  rows_[row].delete_link = delete_link;
}

int UploadQueue::append_row(const QString& path, qint64 size) {
  append_rows({QueueRow{path, QFileInfo(path).fileName(), size, 0, {}}});
  return row_count() - 1;
}

void UploadQueue::append_rows(const QVector<QueueRow>& rows) {
  if (rows.isEmpty()) return;
  const int first = row_count();
  beginInsertRows({}, first, first + int(rows.size()) - 1);
  // The list grows its room by itself, geometrically and in place (the rows
  // are relocatable); reserve() would copy every row queued so far.
  rows_.append(rows);
  for (const QueueRow& r : rows) path_count_.add(r.path);
  endInsertRows();
}

void UploadQueue::remove_row(int row) {
  if (!valid_row(row)) return;
  beginRemoveRows({}, row, row);
  path_count_.remove(rows_[row].path);
  rows_.removeAt(row);
  endRemoveRows();
  if (row < row_count()) emit dataChanged(index(row, COL_NR), index(row_count() - 1, COL_NR));
}

void UploadQueue::remove_rows(const QList<int>& rows) {
  // The stretches of neighbouring rows, each [first, last].
  std::vector<std::pair<int, int>> stretches;
  for (const int r : rows) {
    if (!valid_row(r)) continue;
    if (!stretches.empty() && stretches.back().second == r - 1)
      stretches.back().second = r;
    else
      stretches.emplace_back(r, r);
  }
  if (stretches.empty()) return;
  if (stretches.size() == 1 && stretches.front().first == 0 &&
      stretches.front().second == row_count() - 1) {
    clear();
    return;
  }
  const int lowest = stretches.front().first;
  if (stretches.size() <= kMostStretches) {
    // From the last stretch up: only the rows after each one move.
    for (auto it = stretches.crbegin(); it != stretches.crend(); ++it) {
      beginRemoveRows({}, it->first, it->second);
      for (int r = it->first; r <= it->second; ++r) path_count_.remove(rows_[r].path);
      rows_.remove(it->first, it->second - it->first + 1);
      endRemoveRows();
    }
  } else {
    // Rows scattered all over: every row that stays moves once, and the
    // views take the new rows whole.
    beginResetModel();
    std::vector<bool> gone(rows_.size(), false);
    for (const auto& [first, last] : stretches)
      for (int r = first; r <= last; ++r) gone[r] = true;
    qsizetype kept = 0;
    for (qsizetype r = 0; r < rows_.size(); ++r) {
      if (gone[r])
        path_count_.remove(rows_[r].path);
      else if (kept++ != r)
        rows_[kept - 1] = std::move(rows_[r]);
    }
    rows_.resize(kept);
    endResetModel();
    return;
  }
  if (lowest < row_count()) emit dataChanged(index(lowest, COL_NR), index(row_count() - 1, COL_NR));
}

void UploadQueue::clear() {
  if (rows_.isEmpty()) return;
  beginResetModel();
  rows_.clear();
  path_count_.clear();
  endResetModel();
}

void UploadQueue::move_row(int from, int to) {
  if (!valid_row(from) || !valid_row(to) || from == to) return;
  // Qt's move API names the destination as the row *before which* to insert.
  const int dest = to > from ? to + 1 : to;
  beginMoveRows({}, from, from, {}, dest);
  rows_.move(from, to);
  endMoveRows();
  emit dataChanged(index(qMin(from, to), COL_NR), index(qMax(from, to), COL_NR));
}

int UploadQueue::find_path(const QString& path) const {
  if (!contains_path(path)) return -1;
  for (int r = 0; r < row_count(); ++r)
    if (rows_[r].path == path) return r;
  return -1;
}

void UploadQueue::set_header(int col, const QString& caption) {
  if (col < 0 || col >= COL_COUNT) return;
  headers_[col] = caption;
  emit headerDataChanged(Qt::Horizontal, col, col);
}

int UploadQueue::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : row_count();
}

int UploadQueue::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COL_COUNT;
}

QVariant UploadQueue::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !valid(index.row(), index.column())) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    if (index.column() == COL_STATUS) return rows_[index.row()].progress;
    return cell(index.row(), index.column());
  }
  if (role == kRefusedRole && index.column() == COL_STATUS) return rows_[index.row()].refused;
  // The Status cell as a screen reader reads it: what the bar shows.
  if (role == Qt::AccessibleTextRole && index.column() == COL_STATUS) {
    const QueueRow& row = rows_[index.row()];
    return row.refused ? msg(Msg::RowServiceRefused) : QString::number(row.progress) + " %";
  }
  if (role == Qt::TextAlignmentRole) {
    if (index.column() == COL_NR || index.column() == COL_ETA || index.column() == COL_SIZE)
      return int(Qt::AlignCenter);
  }
  return {};
}

QVariant UploadQueue::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < COL_COUNT)
    return headers_[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags UploadQueue::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
