/*
 * Appended bytes fill the last piece up to kPieceBytes and then open a new one, while `starts_`
 * grows in step with `pieces_` so that copy() can find an offset by binary search.
 */
#include "history/growing_bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

GrowingBytes::GrowingBytes(QByteArray first) {
  // An empty piece would break back() and give two pieces the same start.
  if (first.isEmpty()) return;
  size_ = first.size();
  starts_.push_back(0);
  pieces_.push_back(std::move(first));
}

void GrowingBytes::append(const QByteArray& more) {
  const char* from = more.constData();
  qsizetype left = more.size();
  while (left > 0) {
    if (pieces_.empty() || pieces_.back().size() >= kPieceBytes) {
      starts_.push_back(size_);
      pieces_.emplace_back();
      pieces_.back().reserve(kPieceBytes);
    }
    QByteArray& last = pieces_.back();
    const qsizetype n = std::min(left, kPieceBytes - last.size());
    last.append(from, n);
    from += n;
    left -= n;
    size_ += n;
  }
}

void GrowingBytes::copy(qint64 offset, char* to, qint64 length) const {
  if (length <= 0 || pieces_.empty()) return;
  // The piece holding `offset`: the last one starting at or before it.
  auto i = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
  // With starts 0 and 1500000, offset 1500000 finds index 2 and steps back to piece 1, at its byte
  // 0; the pieces after it are read from their start.
  for (--i; length > 0 && i < pieces_.size(); ++i) {
    const qint64 at = offset - starts_[i];
    const qint64 n = std::min<qint64>(length, pieces_[i].size() - at);
    std::memcpy(to, pieces_[i].constData() + at, std::size_t(n));
    to += n;
    offset += n;
    length -= n;
  }
}
