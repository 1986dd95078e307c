// One entry of history.dat: how a line is written, how it is split into
// fields again, and the labelled block it stands for in the links box.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

// A well-formed line splits into at least this many fields:
// 0 file name, 1 download link, 2 delete link, 3 size, 4 date, 5 time.
inline constexpr int history_field_count = 6;

// The line of hyphens that closes every block in the links box.
QString block_separator();

// Splits a line of history.dat into its fields. A "|" separates fields, and
// so does every run of blanks and control characters; blanks around a "|"
// belong to it. Two "|" in a row give an empty field, a "|" at the end of the
// line gives none. A field that starts with a double quote runs to the
// matching quote, which is dropped; a doubled quote inside stands for one.
QStringList split_history_line(const QString& line);

// Whether a line of the file, as its bytes, splits into at least
// history_field_count fields. Separators and quotes are ASCII bytes, which
// the system's code page decodes to themselves and never uses inside another
// character, so the count is that of split_history_line on the decoded line.
bool has_all_fields(QByteArrayView line);

// The file name as stored in an entry: the name without its folder, every
// blank replaced by "_". Characters that the reader would take for a
// separator or a quote ("|", '"', control characters) cannot be stored in a
// field either; they become "_" too, so such a name cannot break the line.
QString history_file_name(const QString& path);

// The "date time" stamp of an entry: the locale's short date and long time (without a
// time-zone name) when each of them is a single field for the reader and
// starts with a digit; otherwise dd.MM.yyyy and HH:mm:ss. A 12-hour time with
// an AM/PM marker after a blank therefore falls back to the 24-hour form:
// the reader keeps only the first field of the time, and 6:03:12 without its
// PM would be ambiguous.
QString history_stamp(const QDateTime& when, const QLocale& locale = QLocale());

// The five parts joined by "|" (no line break).
QString history_entry_line(const QString& path, const QString& download_link,
                           const QString& delete_link, const QString& size_mb,
                           const QString& stamp);

// The six-line block for the fields of one line, with the labels of the
// language in force. With too few fields the result holds the lines that
// could be built before the missing field and *error says which line lacks
// what; otherwise *error is left empty.
QStringList entry_block(const QStringList& fields, QString* error);

// The cells that load_history shows for one line: Filename, Date, the first
// five characters of the time, and the Details link. A short line fills only
// the cells before the missing field (complete stays false).
struct HistoryRow {
  QString name, date, time;
  QString size;  // field 3 (megabytes), also shown for a short line that has it
  bool details = false;
  bool complete = false;
};
HistoryRow history_row(const QStringList& fields);
