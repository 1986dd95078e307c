#include "history/history_view.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>

#include "history/history_entry.h"

namespace {

// The fields of a line as views into its bytes, for a line that needs no
// unquoting: without '"' the byte splitter gives what split_history_line
// gives, since blanks, controls and "|" are single bytes in UTF-8 and every
// other local code page the program runs on.
bool split_plain(QByteArrayView line, std::array<QByteArrayView, 8>* fields, int* count) {
  if (line.contains('"')) return false;
  const auto space = [](char c) { return uchar(c) <= 0x20; };
  const qsizetype n = line.size();
  qsizetype i = 0;
  *count = 0;
  while (i < n && space(line[i])) ++i;
  while (i < n && *count < int(fields->size())) {
    const qsizetype start = i;
    while (i < n && !space(line[i]) && line[i] != '|') ++i;
    (*fields)[size_t((*count)++)] = line.sliced(start, i - start);
    while (i < n && space(line[i])) ++i;
    if (i < n && line[i] == '|') {
      ++i;
      while (i < n && space(line[i])) ++i;
    }
  }
  return true;
}

// The fields a search looks at: all but the size (field 3).
QString searched_text(QByteArrayView line) {
  std::array<QByteArrayView, 8> fields;
  int count = 0;
  QString text;
  if (split_plain(line, &fields, &count)) {
    for (int f = 0; f < count; ++f) {
      if (f == 3) continue;
      text += QString::fromLocal8Bit(fields[size_t(f)]);
      text += u'\n';
    }
    return text;
  }
  const QStringList split = split_history_line(QString::fromLocal8Bit(line));
  for (qsizetype f = 0; f < split.size(); ++f) {
    if (f == 3) continue;
    text += split[f];
    text += u'\n';
  }
  return text;
}

QString field_text(QByteArrayView line, int field) {
  std::array<QByteArrayView, 8> fields;
  int count = 0;
  if (split_plain(line, &fields, &count))
    return field < count ? QString::fromLocal8Bit(fields[size_t(field)]) : QString();
  return split_history_line(QString::fromLocal8Bit(line)).value(field);
}

// The numbers in `text`, up to three.
int numbers(const QString& text, std::array<int, 3>* out) {
  int count = 0;
  int value = -1;
  for (const QChar c : text) {
    if (c >= u'0' && c <= u'9') {
      value = (value < 0 ? 0 : value * 10) + (c.unicode() - u'0');
      if (value > 100000) return 0;
    } else if (value >= 0) {
      if (count == 3) return count;
      (*out)[size_t(count++)] = value;
      value = -1;
    }
  }
  if (value >= 0 && count < 3) (*out)[size_t(count++)] = value;
  return count;
}

bool locale_day_first() {
  const QString format = QLocale().dateFormat(QLocale::ShortFormat);
  return format.indexOf(u'd') >= 0 && format.indexOf(u'd') < format.indexOf(u'M');
}

// The size in hundredths of a megabyte; -1 when it is no number.
qint64 size_key(QByteArrayView line) {
  std::array<QByteArrayView, 8> fields;
  int count = 0;
  if (split_plain(line, &fields, &count)) {
    if (count < 4) return -1;
    qint64 whole = 0, hundredths = 0;
    int decimals = -1;
    for (const char c : fields[3]) {
      if (c >= '0' && c <= '9') {
        if (decimals < 0) {
          if (whole > (qint64(1) << 40)) return -1;
          whole = whole * 10 + (c - '0');
        } else if (decimals < 2) {
          hundredths = hundredths * 10 + (c - '0');
          ++decimals;
        }
      } else if ((c == '.' || c == ',') && decimals < 0) {
        decimals = 0;
      } else {
        return -1;
      }
    }
    if (fields[3].isEmpty()) return -1;
    if (decimals == 1) hundredths *= 10;
    return whole * 100 + hundredths;
  }
  bool ok = false;
  const double mb = field_text(line, 3).replace(u',', u'.').toDouble(&ok);
  return ok ? qint64(mb * 100 + 0.5) : -1;
}

qint64 date_key(QByteArrayView line) {
  std::array<QByteArrayView, 8> fields;
  int count = 0;
  if (split_plain(line, &fields, &count)) {
    if (count < 5) return -1;
    return history_date_key(QString::fromLatin1(fields[4]),
                            count > 5 ? QString::fromLatin1(fields[5]) : QString());
  }
  return history_date_key(field_text(line, 4), field_text(line, 5));
}

// The file name folded to one letter case, as UTF-8, added to `names`.
void append_folded_name(QByteArrayView line, std::string* names) {
  // The name is the first field: only a quote at its start changes how it
  // is read.
  qsizetype i = 0;
  while (i < line.size() && uchar(line[i]) <= 0x20) ++i;
  if (i < line.size() && line[i] != '"') {
    qsizetype end = i;
    bool ascii = true;
    while (end < line.size() && uchar(line[end]) > 0x20 && line[end] != '|') {
      ascii = ascii && uchar(line[end]) < 0x80;
      ++end;
    }
    const QByteArrayView name = line.sliced(i, end - i);
    if (ascii) {
      for (const char c : name) names->push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
    } else {
      *names += QString::fromLocal8Bit(name).toCaseFolded().toStdString();
    }
    return;
  }
  *names += field_text(line, 0).toCaseFolded().toStdString();
}

// Eight bytes of the folded name from `offset` on, the first in the highest
// byte and zeros past the name's end: the numbers order as the bytes do.
quint64 name_piece(QByteArrayView line, size_t offset, std::string* scratch) {
  scratch->clear();
  append_folded_name(line, scratch);
  quint64 key = 0;
  for (size_t b = 0; b < 8; ++b) {
    const size_t at = offset + b;
    key = (key << 8) | (at < scratch->size() ? uchar((*scratch)[at]) : 0u);
  }
  return key;
}

// Orders a[0 .. n) by keys[a[i]], keeping the order of equal keys: a radix
// sort over the keys' bytes, lowest first, that skips a byte all keys share.
// `scratch` holds at least n.
void order_by_keys(int* a, size_t n, const std::vector<quint64>& keys, int* scratch) {
  if (n < 2) return;
  if (n < 48) {
    for (size_t i = 1; i < n; ++i) {
      const int line = a[i];
      const quint64 key = keys[size_t(line)];
      size_t j = i;
      for (; j > 0 && keys[size_t(a[j - 1])] > key; --j) a[j] = a[j - 1];
      a[j] = line;
    }
    return;
  }
  std::array<std::array<quint32, 256>, 8> counts{};
  for (size_t i = 0; i < n; ++i) {
    const quint64 key = keys[size_t(a[i])];
    for (int d = 0; d < 8; ++d) ++counts[size_t(d)][(key >> (8 * d)) & 0xff];
  }
  const quint64 first = keys[size_t(a[0])];
  int* from = a;
  int* to = scratch;
  for (int d = 0; d < 8; ++d) {
    auto& count = counts[size_t(d)];
    if (count[(first >> (8 * d)) & 0xff] == n) continue;
    quint32 sum = 0;
    for (quint32& c : count) {
      const quint32 here = c;
      c = sum;
      sum += here;
    }
    for (size_t i = 0; i < n; ++i) {
      const int line = from[i];
      to[count[(keys[size_t(line)] >> (8 * d)) & 0xff]++] = line;
    }
    std::swap(from, to);
  }
  if (from != a) std::memcpy(a, from, n * sizeof(int));
}

// The lines ordered by their folded names, compared as bytes. Each round
// reads eight bytes of every name still tied with another and orders each
// tied run by them, so only a number a line is held, however long the names.
bool order_by_name(const HistoryText& text, int count, std::vector<int>* lines,
                   const std::atomic<bool>& cancel) {
  const size_t n = size_t(count);
  std::vector<quint64> keys(n, 0);
  std::vector<int> scratch(n);
  std::vector<bool> wanted(n, true);
  // Runs of `lines` whose order is not settled yet: [begin, end).
  std::vector<std::pair<size_t, size_t>> tied{{0, n}};
  std::string name;
  for (size_t offset = 0; !tied.empty(); offset += 8) {
    bool stopped = false;
    text.scan_lines(0, count, [&](qsizetype i, QByteArrayView line) {
      if ((stopped = cancel.load(std::memory_order_relaxed))) return false;
      if (wanted[size_t(i)]) keys[size_t(i)] = name_piece(line, offset, &name);
      return true;
    });
    if (stopped || cancel) return false;
    std::vector<std::pair<size_t, size_t>> still;
    for (const auto& [begin, end] : tied) {
      int* run = lines->data() + begin;
      order_by_keys(run, end - begin, keys, scratch.data());
      for (size_t i = begin; i < end;) {
        const quint64 key = keys[size_t((*lines)[i])];
        size_t j = i + 1;
        while (j < end && keys[size_t((*lines)[j])] == key) ++j;
        // Equal so far and neither name ended: the next bytes decide.
        const bool open = j - i > 1 && (key & 0xff) != 0;
        for (size_t k = i; k < j; ++k) wanted[size_t((*lines)[k])] = open;
        if (open) still.emplace_back(i, j);
        i = j;
      }
    }
    tied = std::move(still);
  }
  return true;
}

}  // namespace

QStringList search_words(const QString& text) {
  return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

bool entry_matches(QByteArrayView line, const QStringList& words) {
  if (words.isEmpty()) return true;
  // Words of ASCII letters only are looked for in the line's bytes: in UTF-8
  // they can match only ASCII bytes, whose case Latin-1 folds the same way.
  std::array<QByteArrayView, 8> fields;
  int count = 0;
  bool ascii = split_plain(line, &fields, &count);
  for (const QString& word : words) {
    for (const QChar c : word)
      if (c.unicode() >= 0x80) ascii = false;
  }
  if (ascii) {
    for (const QString& word : words) {
      const QByteArray bytes = word.toLatin1();
      bool found = false;
      for (int f = 0; f < count && !found; ++f) {
        if (f == 3) continue;
        const QByteArrayView field = fields[size_t(f)];
        found = QLatin1String(field.data(), field.size())
                    .contains(QLatin1String(bytes), Qt::CaseInsensitive);
      }
      if (!found) return false;
    }
    return true;
  }
  const QString text = searched_text(line);
  for (const QString& word : words)
    if (!text.contains(word, Qt::CaseInsensitive)) return false;
  return true;
}

qint64 history_date_key(const QString& date, const QString& time) {
  std::array<int, 3> d{};
  if (numbers(date, &d) != 3) return -1;
  int day = 0, month = 0, year = 0;
  if (date.contains(u'-')) {
    year = d[0], month = d[1], day = d[2];
  } else if (date.contains(u'/')) {
    static const bool day_first = locale_day_first();
    if (day_first)
      day = d[0], month = d[1], year = d[2];
    else
      month = d[0], day = d[1], year = d[2];
  } else {
    day = d[0], month = d[1], year = d[2];
  }
  if (year < 100) year += 2000;
  std::array<int, 3> t{};
  const int parts = numbers(time, &t);
  const qint64 seconds = parts >= 2 ? t[0] * 3600LL + t[1] * 60 + (parts == 3 ? t[2] : 0) : 0;
  return ((qint64(year) * 13 + month) * 32 + day) * 86400 + seconds;
}

std::vector<int> ordered_lines(const HistoryText& text, int count, HistoryOrder order,
                               const std::atomic<bool>& cancel) {
  std::vector<int> lines(size_t(std::max(count, 0)));
  std::iota(lines.begin(), lines.end(), 0);
  if (order == HistoryOrder::file_order) return lines;
  if (order == HistoryOrder::name) {
    if (!order_by_name(text, count, &lines, cancel)) return {};
    return lines;
  }
  // One key a line, read in one pass over the file; an unread key (-1)
  // orders first. The sign bit flipped makes the keys order as unsigned.
  std::vector<quint64> keys;
  keys.reserve(size_t(count));
  bool stopped = false;
  text.scan_lines(0, count, [&](qsizetype, QByteArrayView line) {
    if ((stopped = cancel.load(std::memory_order_relaxed))) return false;
    const qint64 key = order == HistoryOrder::size ? size_key(line) : date_key(line);
    keys.push_back(quint64(key) ^ (quint64(1) << 63));
    return true;
  });
  if (stopped || cancel) return {};
  keys.resize(size_t(count), quint64(-1) ^ (quint64(1) << 63));
  std::vector<int> scratch(lines.size());
  order_by_keys(lines.data(), lines.size(), keys, scratch.data());
  return lines;
}
