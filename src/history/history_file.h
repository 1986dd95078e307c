// history.dat on disk: creating it, adding one entry, replacing it whole.
//
// Lines are text in the system's code page without byte-order mark; the
// program ends every line it writes with CR LF and reads CR, LF and CR LF.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>

#include "files/text_file.h"
#include "platform/file_lock.h"

// app_dir + "history.dat".
QString history_path();

// Creates an empty file when there is none. False when it is missing and
// cannot be created.
bool ensure_history_file(const QString& path);

// Adds `line` (without line break) at the end of the file and leaves every
// byte already there as it is: the file is opened for appending, never
// rewritten, so an interrupted append cannot shorten it. When the file does
// not end with a line break, CR LF goes first, so the result is what reading
// the lines, adding one and writing them back would give for a file of
// CR LF lines. A missing file is created with the entry. An existing file
// that cannot be read is not touched. A write that fails part-way is undone
// by cutting the file back to its old length. Returns an error text, empty
// on success. The file is locked meanwhile (FileLock): another copy of the
// program appending at the same moment adds its entry before or after this
// one, never into it or in place of it.
// `added` (when given) gets what the append wrote and the file's size
// before it: a reader that knew the file up to that size knows it whole.
// The lock is waited for `lock_timeout_ms` at most (below 0: as long as it
// takes; a termination signal still acts meanwhile).
struct HistoryAppend {
  qint64 old_size = -1;
  QByteArray bytes;
};
QString append_history_line(const QString& path, const QString& line,
                            HistoryAppend* added = nullptr, int lock_timeout_ms = 10000);

// Replaces the file by `lines` in one step (written beside it, then renamed
// over it), so a failure leaves the old file whole. Returns an error text,
// empty on success.
QString write_history(const QString& path, const QStringList& lines);

// Held while the file is read and rewritten whole, so that no other copy of
// the program appends in between (its entry would be lost with the old file).
class HistoryRewriteLock {
 public:
  explicit HistoryRewriteLock(const QString& path);
  ~HistoryRewriteLock();
  HistoryRewriteLock(const HistoryRewriteLock&) = delete;
  HistoryRewriteLock& operator=(const HistoryRewriteLock&) = delete;

 private:
  QFile file_;
  std::optional<FileLock> lock_;
};
