/*
 * Writes history lines and takes them apart again. history_entry_line joins a cleaned file name,
 * the links, the size and a stamp; split_history_line gives back the fields, from which
 * entry_block builds the labelled lines and history_row the grid cells. has_all_fields repeats the
 * splitter's walk over raw bytes without building strings, so a change to the separator or quote
 * rules has to be made in both.
 */
#include "history/history_entry.h"

#include <QFileInfo>

#include "text/language.h"

namespace {

// Blanks and control characters separate fields, as does "|".
bool is_space(QChar c) { return c.unicode() <= 0x20; }

constexpr QChar field_separator = u'|';
constexpr QChar quote = u'"';

// The locale's long time format without its time-zone name: the program
// writes local time and the zone's name would only add blanks.
QString time_format_without_zone(const QLocale& locale) {
  const QString format = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    // A t inside quotes is literal text and stays. "HH:mm:ss t" becomes "HH:mm:ss" once the
    // leftover blank is trimmed.
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') continue;
    out += c;
  }
  return out.trimmed();
}

// A stamp part is usable when the reader gets it back whole as one field.
bool reads_back_as_one_field(const QString& text) {
  const QStringList fields = split_history_line(text);
  // The size test has to come first: an empty text has no fields, and front() must not be called
  // on it. A date with blanks in it splits into several fields and is refused.
  return fields.size() == 1 && fields.front() == text && text.front().isDigit();
}

}  // namespace

QString block_separator() { return QString(94, u'-'); }

// The line a | "b ""c"" d"||e gives a, then b "c" d, then an empty field and e. A quote that is
// never closed runs to the end of the line.
QStringList split_history_line(const QString& line) {
  QStringList fields;
  const qsizetype n = line.size();
  qsizetype i = 0;
  while (i < n && is_space(line[i])) ++i;
  while (i < n) {
    QString field;
    if (line[i] == quote) {
      ++i;
      while (i < n) {
        if (line[i] == quote) {
          if (i + 1 < n && line[i + 1] == quote) {
            field += quote;
            i += 2;
            continue;
          }
          ++i;  // the closing quote
          break;
        }
        field += line[i++];
      }
    } else {
      const qsizetype start = i;
      while (i < n && !is_space(line[i]) && line[i] != field_separator) ++i;
      field = line.mid(start, i - start);
    }
    fields << field;
    while (i < n && is_space(line[i])) ++i;
    // Only one bar is taken per field. A second one yields an empty field in the next round and is
    // consumed here, so the loop still moves on.
    if (i < n && line[i] == field_separator) {
      ++i;
      while (i < n && is_space(line[i])) ++i;
    }
  }
  return fields;
}

bool has_all_fields(QByteArrayView line) {
  // Without the cast, a byte such as 0xE9 would be negative where char is signed and count as a
  // blank.
  const auto space = [](char c) { return uchar(c) <= 0x20; };
  const qsizetype n = line.size();
  qsizetype i = 0;
  int fields = 0;
  while (i < n && space(line[i])) ++i;
  while (i < n) {
    // The last field needs to be found only, not read to its end.
    if (++fields == history_field_count) return true;
    if (line[i] == '"') {
      ++i;
      while (i < n) {
        if (line[i] == '"') {
          if (i + 1 < n && line[i + 1] == '"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
    } else {
      while (i < n && !space(line[i]) && line[i] != '|') ++i;
    }
    while (i < n && space(line[i])) ++i;
    if (i < n && line[i] == '|') {
      ++i;
      while (i < n && space(line[i])) ++i;
    }
  }
  return false;
}

QString history_file_name(const QString& path) {
  QString name = QFileInfo(path).fileName();
  for (QChar& c : name) {
    // 0x7f does not separate fields but is replaced as well. "my report|v2.txt" is stored as
    // "my_report_v2.txt".
    if (is_space(c) || c == field_separator || c == quote || c.unicode() == 0x7f) c = u'_';
  }
  return name;
}

QString history_stamp(const QDateTime& when, const QLocale& locale) {
  QString date = locale.toString(when.date(), QLocale::ShortFormat);
  if (!reads_back_as_one_field(date)) date = when.date().toString(QStringLiteral("dd.MM.yyyy"));
  QString time = locale.toString(when.time(), time_format_without_zone(locale));
  if (!reads_back_as_one_field(time)) time = when.time().toString(QStringLiteral("HH:mm:ss"));
  return date + u' ' + time;
}

QString history_entry_line(const QString& path, const QString& download_link,
                           const QString& delete_link, const QString& size_mb,
                           const QString& stamp) {
  // Only the file name is cleaned: a bar or blank in a link or the size would shift the fields
  // after it. The blank inside the stamp splits it in two, so five parts give six fields.
  return history_file_name(path) + u'|' + download_link + u'|' + delete_link + u'|' + size_mb +
         u'|' + stamp;
}

QStringList entry_block(const QStringList& fields, QString* error) {
  QStringList lines;
  const auto missing = [&](int field, const QString& label) {
    if (error) {
      *error = QStringLiteral("history.dat: entry has %1 fields, no field %2 for \"%3\"")
                   .arg(fields.size())
                   .arg(field)
                   .arg(label);
    }
    return lines;
  };
  if (fields.size() < 1) return missing(0, msg(Msg::LabelFile));
  lines << msg(Msg::LabelFile) + u' ' + fields[0];
  if (fields.size() < 2) return missing(1, msg(Msg::LabelDownload));
  lines << msg(Msg::LabelDownload) + u' ' + fields[1];
  if (fields.size() < 3) return missing(2, msg(Msg::LabelDelete));
  lines << msg(Msg::LabelDelete) + u' ' + fields[2];
  if (fields.size() < 4) return missing(3, msg(Msg::LabelSize));
  lines << msg(Msg::LabelSize) + u' ' + fields[3] + QStringLiteral(" MB");
  // Date and time share one line, so both are needed. The field reported is the first one missing:
  // 4 with four fields, 5 with five.
  if (fields.size() < 6) return missing(fields.size(), msg(Msg::LabelUploaded));
  lines << msg(Msg::LabelUploaded) + u' ' + fields[4] + QStringLiteral(", ") + fields[5];
  lines << block_separator();
  return lines;
}

// The size is filled from four fields on and the date from five; the time, `details` and
// `complete` come together at six.
HistoryRow history_row(const QStringList& fields) {
  HistoryRow row;
  if (fields.size() < 1) return row;
  row.name = fields[0];
  if (fields.size() >= 4) row.size = fields[3];
  if (fields.size() < 5) return row;
  row.date = fields[4];
  if (fields.size() < 6) return row;
  row.time = fields[5].left(5);
  row.details = true;
  row.complete = true;
  return row;
}
