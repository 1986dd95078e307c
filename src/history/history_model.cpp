#include "history/history_model.h"

#include "settings/language.h"

QString HistoryModel::column_name(int column) {
  switch (column) {
    case col_number:
      return QStringLiteral("number_column");
    case col_filename:
      return QStringLiteral("file_name_column");
    case col_date:
      return QStringLiteral("date_column");
    case col_time:
      return QStringLiteral("time_column");
    case col_details:
      return QStringLiteral("details_column");
  }
  return {};
}

QString HistoryModel::details_text() { return QStringLiteral("Details!"); }

int HistoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const HistoryRow& row = rows_[index.row()];
  switch (index.column()) {
    case col_number:
      return role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
    case col_filename:
      return row.name;
    case col_date:
      return row.date;
    case col_time:
      return row.time;
    case col_details:
      return row.details && role == Qt::DisplayRole ? details_text() : QVariant();
  }
  return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::UserRole) return column_name(section);
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case col_number:
      return QStringLiteral("#");
    case col_filename:
      return msg_col_filename;
    case col_date:
      return msg_col_date;
    case col_time:
      return msg_col_time;
    case col_details:
      return QStringLiteral("Details");
  }
  return {};
}

void HistoryModel::set_rows(QList<HistoryRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void HistoryModel::append_rows(const QList<HistoryRow>& rows) {
  if (rows.isEmpty()) return;
  const int first = int(rows_.size());
  beginInsertRows({}, first, first + int(rows.size()) - 1);
  rows_ << rows;
  endInsertRows();
}

void HistoryModel::remove_row(int row) {
  if (row < 0 || row >= rows_.size()) return;
  beginRemoveRows({}, row, row);
  rows_.removeAt(row);
  endRemoveRows();
  // The running numbers below the removed row change.
  if (row < rows_.size())
    emit dataChanged(index(row, col_number), index(int(rows_.size()) - 1, col_number));
}

void HistoryModel::clear() { set_rows({}); }

void HistoryModel::captions_changed() {
  emit headerDataChanged(Qt::Horizontal, 0, column_count - 1);
}
