// The upload queue: one row per file waiting for, in, or past its upload.
// The grid on the Upload page shows this model; the run control and the
// intake work on it by row and column position.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <array>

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

class UploadQueue : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit UploadQueue(QObject* parent = nullptr);

  int row_count() const { return static_cast<int>(rows_.size()); }
  QString cell(int row, int col) const;
  void set_cell(int row, int col, const QString& text);
  int progress(int row) const;
  void set_progress(int row, int percent);

  // Appends a row with the four cells the intake fills; returns its index.
  int append_row(const QString& file_name, const QString& full_path, const QString& size_kb_text,
                 const QString& size_text);
  void remove_row(int row);
  void clear();
  void move_row(int from, int to);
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
  struct Row {
    std::array<QString, COL_COUNT> cells;
    int progress = 0;
  };
  bool valid(int row, int col) const;
  QVector<Row> rows_;
  std::array<QString, COL_COUNT> headers_;
};
