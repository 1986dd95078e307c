// The rows of history_grid: without a search and in file order, row i stands
// for line i of history.dat. The model keeps the file's index of its lines
// and reads and splits a line only when its row is shown, so a history of a
// million entries loads quickly and takes little memory beside the index.
//
// A search or another order shows a view: the line numbers of the entries
// shown, in their order. It is made on a thread of its own, which reads the
// text while the window goes on; the rows of a search come in as they are
// found, so the first screen shows before the whole file was read. The text
// is changed only after that thread has stopped.
#pragma once

#include <QAbstractTableModel>
#include <QCache>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "history/history_entry.h"
#include "history/history_text.h"
#include "history/history_view.h"

class HistoryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { col_number, col_filename, col_date, col_time, col_size, col_details, column_count };
  // The control name of each column, also given by headerData(Qt::UserRole).
  static QString column_name(int column);
  // The Details cell; the view draws it as a link.
  static QString details_text();

  using QAbstractTableModel::QAbstractTableModel;
  ~HistoryModel() override;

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
  int line_of(int row) const { return whole_ ? row : view_[size_t(row)]; }

  // Shows only the entries that hold every word of `text` (see
  // entry_matches), in the order in force. Rows come in as they are found.
  void set_search(const QString& text);
  const QString& search() const { return search_; }
  // Orders the rows by a column: "#" by the file's order, Filename by name,
  // Date and Time by the date, Size by the size. Details keeps the order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  int sort_column() const { return sort_column_; }
  Qt::SortOrder sort_order() const { return sort_order_; }
  // The entries of the text (the rows without a search).
  int entry_count() const { return rows_; }
  // A search or an ordering is still under way.
  bool busy() const { return busy_; }
  // Waits until the view is complete (for tests and benchmarks: events are
  // handled meanwhile). False when `timeout_ms` passed first.
  bool wait_until_done(int timeout_ms);
  // Column captions follow the language in force.
  void captions_changed();

 signals:
  // The rows shown, or whether the view is complete, changed.
  void view_changed();

 private:
  void count_rows();
  // Stops the thread making the view, if any, and drops what it still sends.
  void stop_view_job();
  // Makes the view anew for the search and order in force.
  void refresh_view();
  void take_rows(quint64 generation, std::vector<int>&& lines, bool done);

  HistoryText text_;
  int rows_ = 0;
  bool short_row_ = false;  // the last row is a short line
  // The rows of the lines shown last; a repaint asks for every cell again.
  mutable QCache<int, HistoryRow> parsed_{512};

  QString search_;
  QStringList words_;
  int sort_column_ = col_number;
  Qt::SortOrder sort_order_ = Qt::AscendingOrder;
  bool whole_ = true;     // every line in file order, no view
  std::vector<int> view_;  // otherwise: the lines shown, in order
  bool busy_ = false;
  // The last ordering made (ascending), kept while the text stays.
  std::shared_ptr<const std::vector<int>> ordered_;
  HistoryOrder ordered_by_ = HistoryOrder::file_order;
  std::thread view_job_;
  std::vector<std::thread> stopped_jobs_;  // told to stop, not yet joined
  std::shared_ptr<std::atomic<bool>> stop_job_;
  quint64 generation_ = 0;  // of the view; rows sent for an older one are dropped
};
