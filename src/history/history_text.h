// The bytes of history.dat with the place where each line starts, so that a
// line is found without splitting and decoding the whole file. Lines are kept
// as the bytes on disk and decoded only when one is shown or read into the
// links box; a rewrite therefore keeps every other line byte for byte.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <vector>

class HistoryText {
 public:
  HistoryText() = default;
  // Finds the lines of `bytes`: CR, LF and CR LF each end a line, and a final
  // line break adds no empty line after it.
  explicit HistoryText(QByteArray bytes);

  qsizetype line_count() const { return qsizetype(starts_.size()); }
  // Line `i` without its line break.
  QByteArrayView line(qsizetype i) const;
  // Line `i` decoded from the system's code page.
  QString line_text(qsizetype i) const;
  const QByteArray& bytes() const { return bytes_; }
  // Every line, the last one included, is ended by a line break (an empty
  // text too): new lines can follow.
  bool last_line_ended() const;

  // Adds the lines of `more` after the last one. False (and nothing added)
  // when the text so far does not end with a line break.
  bool append(const QByteArray& more);

  // The bytes without the given lines (ascending, each below line_count()),
  // each removed with its own line break. Every other byte stays; only a line
  // ended by a lone CR that would meet the LF of the next kept line gets
  // CR LF, so the two still read as two lines.
  QByteArray without_lines(const QList<int>& rows) const;

 private:
  void index_from(qsizetype offset);

  QByteArray bytes_;
  std::vector<qint64> starts_;  // first byte of every line
};

// Reads the whole file. An empty text when it was read, else why not.
QString read_history_text(const QString& path, HistoryText* text);

// Reads line `index` of the file (without its line break) by going through
// the file in pieces up to that line, so one line of a large history needs
// neither the whole file in memory nor its index. An empty text when the
// line was read; else why not, with *line_count the number of lines when the
// file has fewer.
QString read_history_line(const QString& path, qsizetype index, QByteArray* line,
                          qsizetype* line_count);
