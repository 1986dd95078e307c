#include "engine/upload_queue.h"

UploadQueue::UploadQueue(QObject* parent) : QAbstractTableModel(parent) {
  headers_ = {"#", "Filename", "Status", "ETA", "", "FilePaths", "FileSizes", "Size"};
}

bool UploadQueue::valid(int row, int col) const {
  return row >= 0 && row < row_count() && col >= 0 && col < COL_COUNT;
}

QString UploadQueue::cell(int row, int col) const {
  if (!valid(row, col)) return {};
  if (col == COL_NR) return QString::number(row + 1);
  if (col == COL_STATUS) return QString::number(rows_[row].progress);
  return rows_[row].cells[col];
}

void UploadQueue::set_cell(int row, int col, const QString& text) {
  if (!valid(row, col)) return;
  if (col == COL_STATUS) {
    set_progress(row, text.toInt());
    return;
  }
  if (rows_[row].cells[col] == text) return;
  rows_[row].cells[col] = text;
  emit dataChanged(index(row, col), index(row, col));
}

int UploadQueue::progress(int row) const {
  return (row >= 0 && row < row_count()) ? rows_[row].progress : 0;
}

void UploadQueue::set_progress(int row, int percent) {
  if (row < 0 || row >= row_count()) return;
  percent = qBound(0, percent, 100);
  const int before = rows_[row].progress;
  if (before == percent) return;
  rows_[row].progress = percent;
  emit dataChanged(index(row, COL_STATUS), index(row, COL_STATUS));
  if ((before == 100) != (percent == 100)) emit finished_changed(row);
}

int UploadQueue::append_row(const QString& file_name, const QString& full_path,
                            const QString& size_kb_text, const QString& size_text) {
  const int r = row_count();
  beginInsertRows({}, r, r);
  Row row;
  row.cells[COL_FILENAME] = file_name;
  row.cells[COL_PATH] = full_path;
  row.cells[COL_SIZE_KB] = size_kb_text;
  row.cells[COL_SIZE] = size_text;
  rows_.push_back(row);
  endInsertRows();
  return r;
}

void UploadQueue::remove_row(int row) {
  if (row < 0 || row >= row_count()) return;
  beginRemoveRows({}, row, row);
  rows_.removeAt(row);
  endRemoveRows();
  if (row < row_count()) emit dataChanged(index(row, COL_NR), index(row_count() - 1, COL_NR));
}

void UploadQueue::clear() {
  if (rows_.isEmpty()) return;
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void UploadQueue::move_row(int from, int to) {
  if (from < 0 || from >= row_count() || to < 0 || to >= row_count() || from == to) return;
  // Qt's move API names the destination as the row *before which* to insert.
  const int dest = to > from ? to + 1 : to;
  beginMoveRows({}, from, from, {}, dest);
  rows_.move(from, to);
  endMoveRows();
  emit dataChanged(index(qMin(from, to), COL_NR), index(qMax(from, to), COL_NR));
}

int UploadQueue::find_path(const QString& path) const {
  for (int r = 0; r < row_count(); ++r)
    if (rows_[r].cells[COL_PATH] == path) return r;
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
