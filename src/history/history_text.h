// The lines of history.dat with the place where each line starts, so that a
// line is found without splitting and decoding the whole file. Lines are kept
// as the bytes on disk and decoded only when one is shown or read into the
// links box; a rewrite therefore keeps every other line byte for byte.
//
// A text read from the file keeps the file open and reads a line from it when
// the line is wanted: a history of any size takes the index of the rows the
// grid shows and little else. Reading stops after the first line with too
// few fields, where the grid's rows end too.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "files/regular_file.h"
#include "history/growing_bytes.h"

class QFile;

class HistoryText {
 public:
  // The most of a line that is read. An entry takes a few hundred bytes;
  // what a longer line holds beyond this is no part of an entry.
  static constexpr qsizetype max_line_bytes = 64 * 1024;

  HistoryText() = default;
  // Every line of `bytes`: CR, LF and CR LF each end a line, and a final
  // line break adds no empty line after it.
  explicit HistoryText(QByteArray bytes);

  qsizetype line_count() const { return qsizetype(starts_.size()); }
  // Line `i` without its line break (its first max_line_bytes at most).
  QByteArray line(qsizetype i) const;
  // Line `i` decoded from the system's code page.
  QString line_text(qsizetype i) const;
  // Hands lines [first, first + count) to `take` in order (each without its
  // line break, its first max_line_bytes at most), reading the bytes in
  // large pieces; stops early when `take` returns false. Reading may go on
  // on another thread while this one reads lines too, as long as nobody
  // changes the text meanwhile.
  void scan_lines(qsizetype first, qsizetype count,
                  const std::function<bool(qsizetype, QByteArrayView)>& take) const;
  // The bytes of the text, the file's and those appended since.
  qint64 size() const { return file_size_ + tail_.size(); }
  // Every line, the last one included, is ended by a line break (an empty
  // text too): new lines can follow.
  bool last_line_ended() const;
  // The leading lines that have every field, and whether a line with too
  // few follows them (the last row the grid shows).
  qsizetype whole_lines() const { return whole_; }
  bool has_short_line() const { return short_; }
  // Every line of the text is in the index (reading did not stop early).
  bool indexed_to_end() const { return to_end_; }

  // Adds the lines of `more` after the last one. False (and nothing added)
  // unless the text is indexed to its end and ends with a line break.
  bool append(const QByteArray& more);
  // Drops the index of the lines and keeps the bytes (the file stays open):
  // enough to write the text out whole, at little memory.
  void forget_lines();

  // The bytes without the given lines (ascending, each below line_count()),
  // each removed with its own line break. Every other byte stays; only a line
  // ended by a lone CR that would meet the LF of the next kept line gets
  // CR LF, so the two still read as two lines.
  QByteArray without_lines(const QList<int>& rows) const;
  // The same written to `out` piece by piece; false when reading or writing
  // failed.
  bool write_without_lines(const QList<int>& rows, QIODevice* out) const;

 private:
  friend QString read_history_text(const QString& path, HistoryText* text, FileUse* use);
  struct Indexer;
  // Reads `length` bytes at `offset` (from the file or the appended bytes);
  // fewer when the file has shrunk meanwhile.
  qint64 read_at(qint64 offset, char* to, qint64 length) const;
  // Where the text after line `i` and its line break starts.
  qint64 span_end(qsizetype i) const;

  std::shared_ptr<QFile> file_;  // the file's bytes, read when wanted
  // Held while the file is read: a search reads it on a thread of its own.
  std::shared_ptr<std::mutex> file_mutex_ = std::make_shared<std::mutex>();
  qint64 file_size_ = 0;
  char file_last_ = 0;          // the file's last byte
  GrowingBytes tail_;           // bytes after the file's (or all of them)
  std::vector<qint64> starts_;  // first byte of every line
  qsizetype whole_ = 0;
  bool short_ = false;
  bool to_end_ = true;
};

// Opens the file and indexes it in pieces, up to its first line with too
// few fields. An empty text when it was read, else why not (then `text` is
// empty); `use` says whether the file was refused (not a regular file).
QString read_history_text(const QString& path, HistoryText* text, FileUse* use = nullptr);

// Reads line `index` of the file (without its line break, its first
// HistoryText::max_line_bytes at most) by going through the file in pieces up
// to that line, so one line of a large history needs neither the whole file
// in memory nor its index. An empty text when the line was read; else why
// not, with *line_count the number of lines when the file has fewer.
QString read_history_line(const QString& path, qsizetype index, QByteArray* line,
                          qsizetype* line_count);
