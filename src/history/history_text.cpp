#include "history/history_text.h"

#include <QFile>
#include <algorithm>
#include <cstring>

HistoryText::HistoryText(QByteArray bytes) : bytes_(std::move(bytes)) { index_from(0); }

void HistoryText::index_from(qsizetype offset) {
  const char* const data = bytes_.constData();
  const char* const end = data + bytes_.size();
  // The next CR and the next LF are each looked up once, so a file with only
  // one kind of line end is not searched to its end for the other at every line.
  const auto next = [end](const char* from, char c) {
    const void* found = std::memchr(from, c, size_t(end - from));
    return found ? static_cast<const char*>(found) : end;
  };
  const char* p = data + offset;
  const char* lf = next(p, '\n');
  const char* cr = next(p, '\r');
  while (p < end) {
    starts_.push_back(p - data);
    const char* const line_end = std::min(lf, cr);
    if (line_end == end) break;
    p = line_end + 1;
    if (*line_end == '\r' && p < end && *p == '\n') ++p;
    if (lf < p) lf = next(p, '\n');
    if (cr < p) cr = next(p, '\r');
  }
}

QByteArrayView HistoryText::line(qsizetype i) const {
  const qsizetype start = qsizetype(starts_[size_t(i)]);
  qsizetype stop = i + 1 < line_count() ? qsizetype(starts_[size_t(i + 1)]) : bytes_.size();
  // A line holds no CR or LF, so what ends its span is its line break.
  if (stop > start && bytes_[stop - 1] == '\n') --stop;
  if (stop > start && bytes_[stop - 1] == '\r') --stop;
  return QByteArrayView(bytes_.constData() + start, stop - start);
}

QString HistoryText::line_text(qsizetype i) const { return QString::fromLocal8Bit(line(i)); }

bool HistoryText::last_line_ended() const {
  return bytes_.isEmpty() || bytes_.back() == '\n' || bytes_.back() == '\r';
}

bool HistoryText::append(const QByteArray& more) {
  if (!last_line_ended()) return false;
  qsizetype from = bytes_.size();
  // A CR at the end and an LF at the start of `more` are one CR LF on disk.
  if (!bytes_.isEmpty() && bytes_.back() == '\r' && more.startsWith('\n')) ++from;
  bytes_ += more;
  index_from(from);
  return true;
}

QByteArray HistoryText::without_lines(const QList<int>& rows) const {
  QByteArray out;
  out.reserve(bytes_.size());
  const auto span_end = [this](qsizetype i) {
    return i + 1 < line_count() ? qsizetype(starts_[size_t(i + 1)]) : bytes_.size();
  };
  const auto keep = [&](qsizetype from, qsizetype to) {
    if (from >= to) return;
    if (!out.isEmpty() && out.back() == '\r' && bytes_[from] == '\n') out += '\n';
    out.append(bytes_.constData() + from, to - from);
  };
  qsizetype kept_from = 0;
  for (int row : rows) {
    keep(kept_from, qsizetype(starts_[size_t(row)]));
    kept_from = span_end(row);
  }
  keep(kept_from, bytes_.size());
  return out;
}

QString read_history_text(const QString& path, HistoryText* text) {
  *text = HistoryText();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
  *text = HistoryText(std::move(bytes));
  return {};
}

QString read_history_line(const QString& path, qsizetype index, QByteArray* line,
                          qsizetype* line_count) {
  line->clear();
  *line_count = 0;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    return QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
  QByteArray piece(1 << 20, Qt::Uninitialized);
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
    const auto next = [end](const char* from, char c) {
      const void* found = std::memchr(from, c, size_t(end - from));
      return found ? static_cast<const char*>(found) : end;
    };
    const char* lf = next(p, '\n');
    const char* cr = next(p, '\r');
    while (p < end) {
      const char* const line_end = std::min(lf, cr);
      if (current == index) line->append(p, line_end - p);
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
      if (lf < p) lf = next(p, '\n');
      if (cr < p) cr = next(p, '\r');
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
