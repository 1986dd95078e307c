#include "history/history_text.h"

#include <QFile>
#include <algorithm>
#include <cstring>

#include "history/history_entry.h"

namespace {

constexpr qint64 kPieceBytes = 1 << 20;

// A buffer for reading `bytes` in pieces: a small history needs no megabyte.
QByteArray piece_buffer(qint64 bytes) {
  return QByteArray(qsizetype(std::clamp<qint64>(bytes, 1, kPieceBytes)), Qt::Uninitialized);
}

// The first CR or LF in [from, end), or end.
const char* next_break(const char* from, const char* end) {
  const void* lf = std::memchr(from, '\n', size_t(end - from));
  const char* stop = lf ? static_cast<const char*>(lf) : end;
  const void* cr = std::memchr(from, '\r', size_t(stop - from));
  return cr ? static_cast<const char*>(cr) : stop;
}

// The line breaks of one piece, in order. The next CR and the next LF are
// each looked up once, so a piece with one kind of line end is not searched
// to its end for the other at every line.
struct Breaks {
  const char* end;
  const char* lf;
  const char* cr;
  Breaks(const char* from, const char* e) : end(e), lf(find(from, '\n')), cr(find(from, '\r')) {}
  const char* find(const char* from, char c) const {
    const void* found = std::memchr(from, c, size_t(end - from));
    return found ? static_cast<const char*>(found) : end;
  }
  // The first CR or LF at or after `p`, or end.
  const char* next(const char* p) {
    if (lf < p) lf = find(p, '\n');
    if (cr < p) cr = find(p, '\r');
    return std::min(lf, cr);
  }
};

}  // namespace

// Finds the lines of bytes fed to it piece by piece, and judges the fields
// of each line until the first short one.
struct HistoryText::Indexer {
  Indexer(HistoryText& t, bool stop, qint64 from) : text(t), stop_at_short(stop), pos(from) {}

  HistoryText& text;
  bool stop_at_short;
  qint64 pos;             // where the next byte fed lies in the text
  bool after_cr = false;  // the byte before was a CR that ended a line
  bool in_line = false;   // a line has started and not ended
  bool judged = false;    // the current line's fields are judged
  bool done = false;      // the rest is not wanted
  QByteArray head;        // the current line's first bytes

  void judge() {
    judged = true;
    if (text.short_) return;
    if (has_all_fields(head)) {
      ++text.whole_;
    } else {
      text.short_ = true;
      done = stop_at_short;
    }
  }

  void feed(const char* p, qsizetype n) {
    const char* const end = p + n;
    Breaks breaks(p, end);
    while (p < end && !done) {
      if (after_cr) {
        after_cr = false;
        if (*p == '\n') {
          ++p;
          ++pos;
          continue;
        }
      }
      if (!in_line) {
        text.starts_.push_back(pos);
        in_line = true;
        judged = false;
        head.clear();
      }
      const char* const stop = breaks.next(p);
      if (!judged) {
        head.append(p, std::min<qsizetype>(stop - p, max_line_bytes - head.size()));
        // A line longer than what is read of it is judged by that part.
        if (head.size() >= max_line_bytes) judge();
      }
      pos += stop - p;
      p = stop;
      if (p == end) break;
      if (!judged) judge();
      in_line = false;
      after_cr = *p == '\r';
      ++p;
      ++pos;
    }
  }

  void finish() {
    if (in_line && !judged && !done) judge();
  }
};

HistoryText::HistoryText(QByteArray bytes) : tail_(bytes) {
  Indexer indexer(*this, false, 0);
  indexer.feed(bytes.constData(), bytes.size());
  indexer.finish();
}

qint64 HistoryText::read_at(qint64 offset, char* to, qint64 length) const {
  qint64 got = 0;
  if (offset < file_size_) {
    const qint64 want = std::min(length, file_size_ - offset);
    if (!file_) return 0;
    const std::lock_guard lock(*file_mutex_);
    if (!file_->seek(offset)) return 0;
    got = std::max<qint64>(file_->read(to, want), 0);
    if (got < want) return got;
  }
  const qint64 from = std::max<qint64>(offset + got - file_size_, 0);
  const qint64 more = std::min<qint64>(length - got, tail_.size() - from);
  if (more > 0) {
    tail_.copy(from, to + got, more);
    got += more;
  }
  return got;
}

QByteArray HistoryText::line(qsizetype i) const {
  const qint64 start = starts_[size_t(i)];
  const qint64 stop = i + 1 < line_count() ? starts_[size_t(i + 1)] : size();
  QByteArray bytes(std::min<qint64>(stop - start, max_line_bytes), Qt::Uninitialized);
  bytes.resize(read_at(start, bytes.data(), bytes.size()));
  // A line holds no CR or LF: the first one is its line break.
  bytes.truncate(next_break(bytes.constData(), bytes.constData() + bytes.size()) -
                 bytes.constData());
  return bytes;
}

QString HistoryText::line_text(qsizetype i) const { return QString::fromLocal8Bit(line(i)); }

void HistoryText::scan_lines(qsizetype first, qsizetype count,
                             const std::function<bool(qsizetype, QByteArrayView)>& take) const {
  const qsizetype end = std::min(first + count, line_count());
  QByteArray piece(kPieceBytes, Qt::Uninitialized);
  qsizetype i = std::max<qsizetype>(first, 0);
  while (i < end) {
    // As many whole lines as fit into one piece; a line too long for one,
    // and the text's last line, are read alone.
    const qint64 from = starts_[size_t(i)];
    if (i + 1 >= line_count() || starts_[size_t(i + 1)] - from > kPieceBytes) {
      if (!take(i, line(i))) return;
      ++i;
      continue;
    }
    qsizetype last = i;
    while (last + 1 < end && last + 2 < line_count() &&
           starts_[size_t(last + 2)] - from <= kPieceBytes)
      ++last;
    // Lines i..last end before starts_[last + 1].
    const qint64 stop = starts_[size_t(last + 1)];
    const qint64 got = read_at(from, piece.data(), stop - from);
    if (got < stop - from) return;
    for (qsizetype k = i; k <= last; ++k) {
      const char* begin = piece.constData() + (starts_[size_t(k)] - from);
      const char* limit = piece.constData() + (starts_[size_t(k + 1)] - from);
      const char* brk = next_break(begin, limit);
      if (!take(k, QByteArrayView(begin, std::min<qint64>(brk - begin, max_line_bytes)))) return;
    }
    i = last + 1;
  }
}

bool HistoryText::last_line_ended() const {
  const char last = !tail_.isEmpty() ? tail_.back() : file_last_;
  return size() == 0 || last == '\n' || last == '\r';
}

void HistoryText::forget_lines() {
  std::vector<qint64>().swap(starts_);
  whole_ = 0;
  short_ = false;
  to_end_ = false;
}

bool HistoryText::append(const QByteArray& more) {
  if (!to_end_ || !last_line_ended()) return false;
  const bool after_cr = size() > 0 && (tail_.isEmpty() ? file_last_ : tail_.back()) == '\r';
  const qint64 from = size();
  tail_.append(more);
  Indexer indexer(*this, false, from);
  // A CR at the end and an LF at the start of `more` are one CR LF on disk.
  indexer.after_cr = after_cr;
  indexer.feed(more.constData(), more.size());
  indexer.finish();
  return true;
}

qint64 HistoryText::span_end(qsizetype i) const {
  if (i + 1 < line_count()) return starts_[size_t(i + 1)];
  if (to_end_) return size();
  // The last line read: its break is looked for in pieces.
  QByteArray piece = piece_buffer(size() - starts_[size_t(i)]);
  qint64 at = starts_[size_t(i)];
  for (;;) {
    const qint64 got = read_at(at, piece.data(), piece.size());
    if (got <= 0) return at;
    const char* const begin = piece.constData();
    const char* const stop = next_break(begin, begin + got);
    if (stop == begin + got) {
      at += got;
      continue;
    }
    at += stop - begin + 1;
    if (*stop == '\r') {
      char next = 0;
      if (read_at(at, &next, 1) == 1 && next == '\n') ++at;
    }
    return at;
  }
}

bool HistoryText::write_without_lines(const QList<int>& rows, QIODevice* out) const {
  QByteArray piece = piece_buffer(size());
  bool any = false;
  char last = 0;
  const auto keep = [&](qint64 from, qint64 to) {
    bool first = true;
    while (from < to) {
      const qint64 got = read_at(from, piece.data(), std::min<qint64>(to - from, piece.size()));
      if (got <= 0) return false;
      if (first && any && last == '\r' && piece[0] == '\n' && out->write("\n", 1) != 1)
        return false;
      first = false;
      for (qint64 done = 0; done < got;) {
        const qint64 n = out->write(piece.constData() + done, got - done);
        if (n <= 0) return false;
        done += n;
      }
      any = true;
      last = piece[got - 1];
      from += got;
    }
    return true;
  };
  qint64 kept_from = 0;
  for (int row : rows) {
    if (!keep(kept_from, starts_[size_t(row)])) return false;
    kept_from = span_end(row);
  }
  // Past the lines read, the rest of the file goes along unread.
  return keep(kept_from, size());
}

QByteArray HistoryText::without_lines(const QList<int>& rows) const {
  QByteArray out;
  struct Sink : QIODevice {
    QByteArray* to;
    explicit Sink(QByteArray* t) : to(t) { open(QIODevice::WriteOnly); }
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 n) override {
      to->append(data, n);
      return n;
    }
  } sink(&out);
  write_without_lines(rows, &sink);
  return out;
}

QString read_history_text(const QString& path, HistoryText* text, FileUse* use) {
  *text = HistoryText();
  auto file = std::make_shared<QFile>(path);
  QString why;
  const FileUse found = open_regular_file(*file, QIODevice::ReadOnly | QIODevice::Unbuffered, &why);
  if (use) *use = found;
  if (found != FileUse::Usable) {
    return QStringLiteral("Cannot read %1: %2")
        .arg(path, found == FileUse::Missing ? QStringLiteral("it does not exist")
                                             : file_use_reason(found, 0, why));
  }
  HistoryText read;
  read.file_ = file;
  read.to_end_ = false;
  HistoryText::Indexer indexer(read, true, 0);
  // One byte more than the file holds: the read after it finds the end.
  QByteArray piece = piece_buffer(file->size() + 1);
  for (;;) {
    const qint64 got = file->read(piece.data(), piece.size());
    if (got < 0) return QStringLiteral("Cannot read %1: %2").arg(path, file->errorString());
    if (got == 0) break;
    indexer.feed(piece.constData(), got);
    read.file_size_ += got;
    read.file_last_ = piece[got - 1];
    if (indexer.done) break;
  }
  indexer.finish();
  if (!indexer.done) {
    read.to_end_ = true;
  } else {
    // The text goes on past the last line read; its size is the file's.
    read.file_size_ = std::max(read.file_size_, file->size());
    if (read.file_size_ > 0 && read.read_at(read.file_size_ - 1, &read.file_last_, 1) != 1)
      read.file_last_ = 0;
  }
  *text = std::move(read);
  return {};
}

QString read_history_line(const QString& path, qsizetype index, QByteArray* line,
                          qsizetype* line_count) {
  line->clear();
  *line_count = 0;
  QFile file(path);
  QString why;
  const FileUse use = open_regular_file(file, QIODevice::ReadOnly | QIODevice::Unbuffered, &why);
  if (use != FileUse::Usable) {
    return QStringLiteral("Cannot read %1: %2")
        .arg(path, use == FileUse::Missing ? QStringLiteral("it does not exist")
                                           : file_use_reason(use, 0, why));
  }
  QByteArray piece = piece_buffer(file.size() + 1);
  qsizetype current = 0;   // the line the next byte belongs to
  bool has_bytes = false;  // the current line has bytes before its break
  bool after_cr = false;   // the last piece ended with a CR
  for (;;) {
    const qint64 got = file.read(piece.data(), piece.size());
    if (got < 0) return QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
    if (got == 0) break;
    const char* p = piece.constData();
    const char* const end = p + got;
    if (after_cr && *p == '\n') ++p;  // a CR LF across two pieces
    after_cr = false;
    Breaks breaks(p, end);
    while (p < end) {
      const char* const line_end = breaks.next(p);
      if (current == index)
        line->append(p,
                     std::min<qsizetype>(line_end - p, HistoryText::max_line_bytes - line->size()));
      if (line_end == end) {
        has_bytes = true;  // the line goes on in the next piece
        break;
      }
      if (current == index) {
        *line_count = current + 1;
        return {};
      }
      ++current;
      has_bytes = false;
      p = line_end + 1;
      if (*line_end == '\r') {
        if (p == end)
          after_cr = true;
        else if (*p == '\n')
          ++p;
      }
    }
  }
  // A last line without a line break.
  if (has_bytes && current == index) {
    *line_count = current + 1;
    return {};
  }
  *line_count = current + (has_bytes ? 1 : 0);
  line->clear();
  return QStringLiteral("%1 has no line %2 (%3 lines)").arg(path).arg(index).arg(*line_count);
}
