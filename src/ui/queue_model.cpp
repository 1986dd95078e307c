/*
 * Stands between the upload queue and the views. The constructor ties the queue's signals to the
 * matching Qt model notifications, and a view then fetches the cells through data(), which formats
 * them from the queue's row at that moment. No row data is copied here; the column captions are
 * the only content the model holds. Each begin call has to run before the queue changes its rows
 * and each end call after it, so the queue must emit its signals in pairs around a change.
 */
#include "ui/queue_model.h"

#include "text/language.h"
#include "text/number_format.h"

QueueModel::QueueModel(const UploadQueue* queue, QObject* parent)
    : QAbstractTableModel(parent), queue_(queue) {
  // Same order as QueueColumn, since headerData() picks the caption by column number; COL_IMAGE
  // has an empty one.
  headers_ = {"#", "Filename", "Status", "ETA", "", "FilePaths", "FileSizes", "Size"};
  connect(queue_, &UploadQueue::rows_about_to_be_inserted, this,
          [this](int first, int last) { beginInsertRows({}, first, last); });
  connect(queue_, &UploadQueue::rows_inserted, this, [this] { endInsertRows(); });
  connect(queue_, &UploadQueue::rows_about_to_be_removed, this,
          [this](int first, int last) { beginRemoveRows({}, first, last); });
  // The rows below a removed block move up, so their "#" changes. Removing rows 2 to 3 of 6 leaves
  // 4 rows and refreshes 2 to 3; removing the last rows gives an empty range, which renumber()
  // skips.
  connect(queue_, &UploadQueue::rows_removed, this, [this](int first, int) {
    endRemoveRows();
    renumber(first, queue_->row_count() - 1);
  });
  // Moving row 1 to 3 passes 4, moving row 3 to 1 passes 1. The two must differ, as Qt refuses a
  // move onto the same place.
  connect(queue_, &UploadQueue::row_about_to_move, this, [this](int from, int to) {
    // Qt's move names the destination as the row *before which* to insert.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
  });
  // Rows outside the span between the two positions keep their number.
  connect(queue_, &UploadQueue::row_moved, this, [this](int from, int to) {
    endMoveRows();
    renumber(qMin(from, to), qMax(from, to));
  });
  connect(queue_, &UploadQueue::about_to_reset, this, [this] { beginResetModel(); });
  connect(queue_, &UploadQueue::reset, this, [this] { endResetModel(); });
  // One signal may carry several fields. Progress and state share the Status cell, so either one
  // repaints it.
  connect(queue_, &UploadQueue::row_changed, this, [this](int row, RowFields fields) {
    if (fields & (RowField::Progress | RowField::State))
      emit dataChanged(index(row, COL_STATUS), index(row, COL_STATUS));
    if (fields & RowField::Eta) emit dataChanged(index(row, COL_ETA), index(row, COL_ETA));
  });
}

void QueueModel::renumber(int from, int to) {
  if (from <= to) emit dataChanged(index(from, COL_NR), index(to, COL_NR));
}

bool QueueModel::valid(int row, int col) const {
  return row >= 0 && row < queue_->row_count() && col >= 0 && col < COL_COUNT;
}

QString QueueModel::cell(int row, int col) const {
  if (!valid(row, col)) return {};
  const QueueRow& r = queue_->row(row);
  // Converted before dividing, so the fraction survives: 1536 bytes give 1.5 KB.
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
      // 1572864 bytes are 1536 KB and show as 1.5 MB.
      return format_fixed(kb / 1024, 1) + " MB";
    default:
      return {};
  }
}

void QueueModel::set_header(int col, const QString& caption) {
  if (col < 0 || col >= COL_COUNT) return;
  headers_[col] = caption;
  emit headerDataChanged(Qt::Horizontal, col, col);
}

int QueueModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so a valid parent must report 0.
  return parent.isValid() ? 0 : queue_->row_count();
}

int QueueModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : COL_COUNT;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !valid(index.row(), index.column())) return {};
  const QueueRow& row = queue_->row(index.row());
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    // Handed out as a number, not as the text cell() makes, so a delegate can use it directly.
    if (index.column() == COL_STATUS) return row.progress;
    return cell(index.row(), index.column());
  }
  if (role == kRefusedRole && index.column() == COL_STATUS) return row.refused();
  // The Status cell as a screen reader reads it: what the bar shows.
  if (role == Qt::AccessibleTextRole && index.column() == COL_STATUS)
    return row.refused() ? msg(Msg::RowServiceRefused) : QString::number(row.progress) + " %";
  if (role == Qt::TextAlignmentRole) {
    if (index.column() == COL_NR || index.column() == COL_ETA || index.column() == COL_SIZE)
      return int(Qt::AlignCenter);
  }
  return {};
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < COL_COUNT)
    return headers_[section];
  // Row headers and the other roles keep Qt's defaults.
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags QueueModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
