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
  std::array<QByteArrayView, 8> fields;
  int count = 0;
  if (split_plain(line, &fields, &count)) {
    if (count == 0) return;
    const QByteArrayView name = fields[0];
    bool ascii = true;
    for (const char c : name) ascii = ascii && uchar(c) < 0x80;
    if (ascii) {
      for (const char c : name) names->push_back(c >= 'A' && c <= 'Z' ? char(c + 32) : c);
      return;
    }
  }
  *names += field_text(line, 0).toCaseFolded().toStdString();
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
  // One key a line, read in one pass over the file.
  std::vector<qint64> numbers_key;
  std::string names;             // every name, folded to one letter case
  std::vector<quint32> name_at;  // where each name starts in `names`
  if (order == HistoryOrder::name) {
    name_at.reserve(size_t(count) + 1);
  } else {
    numbers_key.reserve(size_t(count));
  }
  bool stopped = false;
  text.scan_lines(0, count, [&](qsizetype, QByteArrayView line) {
    if ((stopped = cancel.load(std::memory_order_relaxed))) return false;
    switch (order) {
      case HistoryOrder::name: {
        name_at.push_back(quint32(names.size()));
        append_folded_name(line, &names);
        break;
      }
      case HistoryOrder::size:
        numbers_key.push_back(size_key(line));
        break;
      case HistoryOrder::date:
        numbers_key.push_back(date_key(line));
        break;
      case HistoryOrder::file_order:
        break;
    }
    return true;
  });
  if (stopped || cancel) return {};
  if (order == HistoryOrder::name) {
    name_at.resize(size_t(count), quint32(names.size()));
    name_at.push_back(quint32(names.size()));
    const auto name = [&](int line) {
      return std::string_view(names).substr(name_at[size_t(line)],
                                            name_at[size_t(line) + 1] - name_at[size_t(line)]);
    };
    std::stable_sort(lines.begin(), lines.end(),
                     [&](int a, int b) { return name(a) < name(b); });
  } else {
    numbers_key.resize(size_t(count), -1);
    std::stable_sort(lines.begin(), lines.end(), [&](int a, int b) {
      return numbers_key[size_t(a)] < numbers_key[size_t(b)];
    });
  }
  return lines;
}
