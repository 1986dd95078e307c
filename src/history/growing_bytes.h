// Bytes that only grow at their end, kept in pieces of a megabyte so that
// appending never moves what is there: one buffer doubling under a history
// appended to for a hundred thousand files copies tens of megabytes at once,
// a stall of the window thread.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <vector>

class GrowingBytes {
 public:
  GrowingBytes() = default;
  explicit GrowingBytes(QByteArray first);

  qint64 size() const { return size_; }
  bool isEmpty() const { return size_ == 0; }
  // The last byte; only when not empty.
  char back() const { return pieces_.back().back(); }
  void append(const QByteArray& more);
  // Copies `length` bytes starting at `offset` (within the size) to `to`.
  void copy(qint64 offset, char* to, qint64 length) const;

 private:
  static constexpr qsizetype kPieceBytes = 1 << 20;
  std::vector<QByteArray> pieces_;  // none empty
  std::vector<qint64> starts_;      // where each piece starts
  qint64 size_ = 0;
};
