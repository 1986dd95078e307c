// The upload queue: one row per file waiting for, in, or past its upload.
// A row is a record; the grid on the Upload page shows it through the columns
// below, whose texts are made only when they are shown.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <array>

#include "engine/path_counts.h"

enum QueueColumn {
  COL_NR = 0,        // "#": running number, derived from the row index
  COL_FILENAME = 1,  // "Filename"
  COL_STATUS = 2,    // "Status": progress percent 0..100, 100 = finished
  COL_ETA = 3,       // "ETA"
  COL_IMAGE = 4,     // not filled; keeps the positions of the columns after it
  COL_PATH = 5,      // FilePaths: full path, the row's key
  COL_SIZE_KB = 6,   // FileSizes: KB as fixed text with 18 decimals
  COL_SIZE = 7,      // "Size": MB with one decimal and " MB"
  COL_COUNT = 8
};

// One queued file.
struct QueueRow {
  QString path;      // full path, the row's key
  QString name;      // the file name shown
  qint64 size = 0;   // bytes, as the intake measured them
  int progress = 0;  // percent 0..100; 100 = finished
  QString eta;       // remaining time of the file in work, as shown
  // Finished without links: the service refused the file.
  bool refused = false;
  // The links the service gave for the finished file (empty until then, and
  // for a refused file); held for the session only.
  QString download_link{};
  QString delete_link{};
  bool finished() const { return progress == 100; }
};
// Its members move by their bytes: a growing list of rows is reallocated in
// place, not copied row by row.
Q_DECLARE_TYPEINFO(QueueRow, Q_RELOCATABLE_TYPE);

class UploadQueue : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit UploadQueue(QObject* parent = nullptr);

  int row_count() const { return static_cast<int>(rows_.size()); }
  const QueueRow& row(int r) const { return rows_[r]; }
  QString path(int r) const { return valid_row(r) ? rows_[r].path : QString(); }
  qint64 size(int r) const { return valid_row(r) ? rows_[r].size : 0; }
  // The text a column shows for the row (formatted now, in the user's number format).
  QString cell(int row, int col) const;
  int progress(int row) const;
  void set_progress(int row, int percent);
  void set_eta(int row, const QString& text);
  // The service refused the row's file: it counts as finished (progress
  // 100) and its Status cell says so (kRefusedRole) instead of "100 %".
  void set_refused(int row);
  bool refused(int row) const { return valid_row(row) && rows_[row].refused; }
  // The links the service gave for the row's file, set before it is marked
  // finished; empty for a row not uploaded (or refused).
  void set_links(int row, const QString& download_link, const QString& delete_link);
  QString download_link(int row) const { return valid_row(row) ? rows_[row].download_link : QString(); }
  QString delete_link(int row) const { return valid_row(row) ? rows_[row].delete_link : QString(); }
  // The Status cell's role that tells a refused row.
  static constexpr int kRefusedRole = Qt::UserRole + 1;

  // Appends a row for the file at `path` of `size` bytes; returns its index.
  int append_row(const QString& path, qint64 size);
  // Appends rows at once: one insertion for the views, however many.
  void append_rows(const QVector<QueueRow>& rows);
  void remove_row(int row);
  // Removes the rows at these indices (ascending, each once): one removal
  // for the views per stretch of neighbouring rows, each row moved at most
  // once, so that all of a hundred thousand rows go in one step.
  void remove_rows(const QList<int>& rows);
  // More stretches than this are taken out as a reset of the model.
  static constexpr size_t kMostStretches = 64;
  void clear();
  void move_row(int from, int to);
  // Whether a row has this full path (exactly), without a walk over the rows.
  bool contains_path(const QString& path) const { return path_count_.contains(path); }
  // Index of the first row whose full path equals `path` exactly, or -1.
  int find_path(const QString& path) const;

  void set_header(int col, const QString& caption);
  QString header(int col) const { return headers_[col]; }

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // A row's progress reached 100 (finished) or left it.
  void finished_changed(int row);

 private:
  bool valid_row(int row) const { return row >= 0 && row < row_count(); }
  bool valid(int row, int col) const;
  QVector<QueueRow> rows_;
  // How many rows have each path: a folder of many files asks for every one.
  PathCounts path_count_;
  std::array<QString, COL_COUNT> headers_;
};
