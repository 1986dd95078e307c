// The files waiting in the compression dialog, one row each. Every cell is
// text; an empty cell stands for the default its column names.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <array>

enum PackColumn {
  PACK_FILENAME = 0,      // "Filename": file name without folder
  PACK_STATUS = 1,        // "Status": what the run did with the row
  PACK_PATH = 2,          // full path of the file to pack
  PACK_SIZE = 3,          // size in bytes, fixed-point text (not read by the run)
  PACK_LEVEL = 4,         // compression level 0..5; empty: the run's default level
  PACK_SPLIT = 5,         // volume size in MB 1..100; empty: the run's split size
  PACK_ARCHIVE_NAME = 6,  // archive name without extension; empty: the file's name
  PACK_PASSWORD = 7,      // "Password"; empty: the run's default password
  PACK_COLUMNS = 8
};

class PackQueue : public QAbstractTableModel {
  Q_OBJECT
 public:
  using Cells = std::array<QString, PACK_COLUMNS>;
  explicit PackQueue(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  int row_count() const { return static_cast<int>(rows_.size()); }
  QString cell(int row, int col) const;
  void set_cell(int row, int col, const QString& text);
  int append_row(const Cells& cells);
  void clear();
  // Whether a run already handed what it made of the row to the intake. Such
  // a row stays in the list (it shows how it went) but no later run packs it
  // again: its file is in the upload queue already.
  bool handed_over(int row) const;
  void set_handed_over(int row);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  // The password column shows a fixed mask, never the password or its length.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  QVector<Cells> rows_;
  QVector<bool> handed_over_;
};
