// The Upload page's grid over the upload queue: the columns below, whose
// texts are made only when they are shown, and the queue's changes passed on
// to the views as the item model's insertions, removals, moves and resets.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>

#include "engine/upload_queue.h"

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

class QueueModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Follows `queue` from now on; the queue outlives the model.
  explicit QueueModel(const UploadQueue* queue, QObject* parent = nullptr);

  const UploadQueue* queue() const { return queue_; }
  // The text a column shows for the row (formatted now, in the user's number format).
  QString cell(int row, int col) const;
  void set_header(int col, const QString& caption);
  QString header(int col) const { return headers_[col]; }
  // The Status cell's role that tells a refused row.
  static constexpr int kRefusedRole = Qt::UserRole + 1;

  // QAbstractTableModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  bool valid(int row, int col) const;
  // The "#" cells from `row` to the last row changed: rows moved up or down.
  void renumber(int from, int to);
  const UploadQueue* queue_;
  std::array<QString, COL_COUNT> headers_;
};
