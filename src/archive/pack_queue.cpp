/*
 * Keeps the waiting files as a table model: one list holds the text cells, a second one the
 * handed-over flag of each row. Both lists grow and empty together, so one row number is valid in
 * both. Changes to the cells are announced through the model's signals, which keeps attached views
 * in step.
 */
#include "archive/pack_queue.h"

#include "text/language.h"

QString PackQueue::cell(int row, int col) const {
  if (row < 0 || row >= row_count() || col < 0 || col >= PACK_COLUMNS) return {};
  return rows_[row][col];
}

void PackQueue::set_cell(int row, int col, const QString& text) {
  if (row < 0 || row >= row_count() || col < 0 || col >= PACK_COLUMNS) return;
  if (rows_[row][col] == text) return;
  rows_[row][col] = text;
  emit dataChanged(index(row, col), index(row, col));
}

int PackQueue::append_row(const Cells& cells) {
  const int row = row_count();
  // First and last are the same number because one row is added: with three rows present it is 3.
  beginInsertRows({}, row, row);
  rows_.push_back(cells);
  handed_over_.push_back(false);
  endInsertRows();
  return row;
}

void PackQueue::clear() {
  if (rows_.isEmpty()) return;
  beginResetModel();
  rows_.clear();
  handed_over_.clear();
  endResetModel();
}

bool PackQueue::handed_over(int row) const {
  return row >= 0 && row < row_count() && handed_over_[row];
}

void PackQueue::set_handed_over(int row) {
  // No dataChanged here, since data() does not show the flag.
  if (row >= 0 && row < row_count()) handed_over_[row] = true;
}

int PackQueue::rowCount(const QModelIndex& parent) const {
  // Cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : row_count();
}

int PackQueue::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : PACK_COLUMNS;
}

QVariant PackQueue::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const QString text = cell(index.row(), index.column());
  // Covers the tooltip as well as the cell text; cell() still returns the password itself.
  if (index.column() == PACK_PASSWORD) return text.isEmpty() ? QString() : QString(8, QChar('*'));
  return text;
}

QVariant PackQueue::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case PACK_FILENAME:
      return msg(Msg::ColFilename);
    case PACK_STATUS:
      return msg(Msg::ColStatus);
    case PACK_PASSWORD:
      return msg(Msg::ColPassword);
    default:
      return QString();
  }
}
