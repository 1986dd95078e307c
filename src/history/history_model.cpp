#include "history/history_model.h"

#include <algorithm>
#include <limits>

#include "text/language.h"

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

int HistoryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int HistoryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : column_count;
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  if (index.column() == col_number)
    return role == Qt::DisplayRole ? QVariant(index.row() + 1) : QVariant();
  const HistoryRow row = row_at(index.row());
  switch (index.column()) {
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
      return msg(Msg::ColFilename);
    case col_date:
      return msg(Msg::ColDate);
    case col_time:
      return msg(Msg::ColTime);
    case col_details:
      return QStringLiteral("Details");
  }
  return {};
}

HistoryRow HistoryModel::row_at(int row) const {
  if (const HistoryRow* cached = parsed_.object(row)) return *cached;
  auto* parsed = new HistoryRow(history_row(split_history_line(text_.line_text(row))));
  const HistoryRow copy = *parsed;
  parsed_.insert(row, parsed);
  return copy;
}

void HistoryModel::count_rows() {
  // The rows end with the first line that has too few fields.
  short_row_ = text_.has_short_line();
  const qsizetype rows = short_row_ ? text_.whole_lines() + 1 : text_.line_count();
  // A grid row index is an int; so many lines would not fit into memory anyway.
  rows_ = int(std::min<qsizetype>(rows, std::numeric_limits<int>::max()));
}

void HistoryModel::set_text(HistoryText text) {
  beginResetModel();
  parsed_.clear();
  text_ = std::move(text);
  count_rows();
  endResetModel();
}

bool HistoryModel::append_lines(const QByteArray& bytes) {
  if (!shows_whole_text()) return false;
  const int old_rows = rows_;
  // In place: a copy of the text would copy the whole file.
  if (!text_.append(bytes)) return false;
  count_rows();
  const int new_rows = rows_;
  if (new_rows == old_rows) return true;
  rows_ = old_rows;
  beginInsertRows({}, old_rows, new_rows - 1);
  rows_ = new_rows;
  endInsertRows();
  return true;
}

bool HistoryModel::shows_whole_text() const {
  return !short_row_ && rows_ == text_.line_count() && text_.indexed_to_end() &&
         text_.last_line_ended();
}

void HistoryModel::clear() { set_text(HistoryText()); }

void HistoryModel::captions_changed() {
  emit headerDataChanged(Qt::Horizontal, 0, column_count - 1);
}
