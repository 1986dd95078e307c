// The rows of history_grid: row i stands for line i of history.dat. The model
// keeps the file's index of its lines and reads and splits a line only when
// its row is shown, so a history of a million entries loads quickly and
// takes little memory beside the index.
#pragma once

#include <QAbstractTableModel>
#include <QCache>

#include "history/history_entry.h"
#include "history/history_text.h"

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

  // Shows the lines of `text` in file order. A line with too few fields ends
  // the rows: its row is the last one and holds only the cells before the
  // missing field.
  void set_text(HistoryText text);
  // Adds the rows for lines written after the end of the text, as a fresh
  // set_text of the longer text would show them. False, with nothing changed,
  // unless every line of the text is shown (see shows_whole_text()).
  bool append_lines(const QByteArray& bytes);
  void clear();
  // Every line of the text has its row, none of them short, and the last
  // line is ended: rows for new lines can follow.
  bool shows_whole_text() const;
  const HistoryText& text() const { return text_; }
  HistoryRow row_at(int row) const;
  // The line of history.dat that row `row` shows.
  int line_of(int row) const { return row; }
  // Column captions follow the language in force.
  void captions_changed();

 private:
  void count_rows();

  HistoryText text_;
  int rows_ = 0;
  bool short_row_ = false;  // the last row is a short line
  // The rows of the lines shown last; a repaint asks for every cell again.
  mutable QCache<int, HistoryRow> parsed_{512};
};
