// The rows of history_grid: row i stands for line i of history.dat.
#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "history/history_entry.h"

class HistoryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { col_number, col_filename, col_date, col_time, col_details, column_count };
  // The control name of each column, also given by headerData(Qt::UserRole).
  static QString column_name(int column);
  // The Details cell; the view draws it as a link.
  static QString details_text();

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void set_rows(QList<HistoryRow> rows);
  void append_rows(const QList<HistoryRow>& rows);
  void remove_row(int row);
  void clear();
  const HistoryRow& row_at(int row) const { return rows_[row]; }
  // Column captions follow the language in force.
  void captions_changed();

 private:
  QList<HistoryRow> rows_;
};
