// The upload queue: one row per file waiting for, in, or past its upload.
// A row is a record; whoever shows the rows (the Upload page's grid, the
// command line's progress) makes its texts from it. Every change is told to
// observers through the signals below, in the order the rows changed, so
// that a view over the rows can follow it step by step.
#pragma once

#include <QFlags>
#include <QObject>
#include <QString>
#include <QVector>

#include "engine/path_counts.h"

// Where a row stands. Finished and Refused rows are done with (their
// progress is 100); a row leaves them only when its progress is set back.
enum class RowState : quint8 {
  Waiting,   // not sent yet, or to be sent again
  InWork,    // a worker is sending its file
  Finished,  // uploaded; its links are set
  Refused,   // the service would not take the file: finished without links
};

// One queued file.
struct QueueRow {
  QString path;      // full path, the row's key
  QString name;      // the file name shown
  qint64 size = 0;   // bytes, as the intake measured them
  int progress = 0;  // percent 0..100; 100 = finished
  QString eta;       // remaining time of the file in work, as shown
  RowState state = RowState::Waiting;
  // The links the service gave for the finished file (empty until then, and
  // for a refused file); held for the session only.
  QString download_link{};
  QString delete_link{};
  bool finished() const { return state == RowState::Finished || state == RowState::Refused; }
  bool refused() const { return state == RowState::Refused; }
};
// Its members move by their bytes: a growing list of rows is reallocated in
// place, not copied row by row.
Q_DECLARE_TYPEINFO(QueueRow, Q_RELOCATABLE_TYPE);

// Which parts of a row an edit changed.
enum class RowField : unsigned {
  Progress = 1,
  Eta = 2,
  State = 4,
  Links = 8,
};
Q_DECLARE_FLAGS(RowFields, RowField)
Q_DECLARE_OPERATORS_FOR_FLAGS(RowFields)

class UploadQueue : public QObject {
  Q_OBJECT
 public:
  explicit UploadQueue(QObject* parent = nullptr);

  int row_count() const { return static_cast<int>(rows_.size()); }
  const QueueRow& row(int r) const { return rows_[r]; }
  QString path(int r) const { return valid_row(r) ? rows_[r].path : QString(); }
  QString name(int r) const { return valid_row(r) ? rows_[r].name : QString(); }
  qint64 size(int r) const { return valid_row(r) ? rows_[r].size : 0; }
  QString eta(int r) const { return valid_row(r) ? rows_[r].eta : QString(); }
  RowState state(int r) const { return valid_row(r) ? rows_[r].state : RowState::Waiting; }
  int progress(int row) const;
  // 100 finishes the row (unless the service refused it already); less
  // than 100 on a finished row makes it wait again.
  void set_progress(int row, int percent);
  void set_eta(int row, const QString& text);
  // A worker took the row's file (true) or let it go unfinished (false). A
  // finished row stays finished.
  void set_in_work(int row, bool in_work);
  // The service refused the row's file: it counts as finished (progress
  // 100) and is shown as refused instead of "100 %".
  void set_refused(int row);
  bool refused(int row) const { return valid_row(row) && rows_[row].refused(); }
  // The links the service gave for the row's file, set before it is marked
  // finished; empty for a row not uploaded (or refused).
  void set_links(int row, const QString& download_link, const QString& delete_link);
  QString download_link(int row) const { return valid_row(row) ? rows_[row].download_link : QString(); }
  QString delete_link(int row) const { return valid_row(row) ? rows_[row].delete_link : QString(); }

  // Appends a row for the file at `path` of `size` bytes; returns its index.
  int append_row(const QString& path, qint64 size);
  // Appends rows at once: one insertion, however many.
  void append_rows(const QVector<QueueRow>& rows);
  void remove_row(int row);
  // Removes the rows at these indices (ascending, each once): one removal
  // per stretch of neighbouring rows, each row moved at most once, so that
  // all of a hundred thousand rows go in one step.
  void remove_rows(const QList<int>& rows);
  // More stretches than this are taken out as a reset.
  static constexpr size_t kMostStretches = 64;
  void clear();
  void move_row(int from, int to);
  // Whether a row has this full path (exactly), without a walk over the rows.
  bool contains_path(const QString& path) const { return path_count_.contains(path); }
  // Index of the first row whose full path equals `path` exactly, or -1.
  int find_path(const QString& path) const;

 signals:
  // Rows first..last are about to come in / came in (always at the end).
  void rows_about_to_be_inserted(int first, int last);
  void rows_inserted(int first, int last);
  // Rows first..last are about to leave / left; the rows after them moved
  // up. A removal of scattered rows tells each stretch, from the last up.
  void rows_about_to_be_removed(int first, int last);
  void rows_removed(int first, int last);
  // The row at `from` is about to go / went to index `to` (the rows
  // between shift by one toward `from`).
  void row_about_to_move(int from, int to);
  void row_moved(int from, int to);
  // Every row may have changed (a clear, or scattered rows gone at once).
  void about_to_reset();
  void reset();
  // One row's fields changed.
  void row_changed(int row, RowFields fields);
  // A row became finished (progress 100) or left it; after row_changed.
  void finished_changed(int row);

 private:
  bool valid_row(int row) const { return row >= 0 && row < row_count(); }
  QVector<QueueRow> rows_;
  // How many rows have each path: a folder of many files asks for every one.
  PathCounts path_count_;
};
