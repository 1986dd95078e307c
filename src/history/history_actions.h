// What the History tab does with history.dat, without the widgets: every
// operation reads the file anew, once, so a row index is a line index of the
// file as it is now.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "history/history_entry.h"
#include "history/history_file.h"
#include "history/history_text.h"

// The text for history_grid. A missing file is created empty first and an
// unreadable one gives no text; one that is no regular file gives none
// either and is named in `refused` (a note for the debug memo).
HistoryText load_history_text(const QString& path, QString* refused = nullptr);

// Adds the entry for a finished upload when `enabled` (the history setting is on),
// stamped `when` (now when null). Returns an error text when the file could
// not be read or written; nothing is written then. `added` as for
// append_history_line (untouched when nothing was written).
// `lock_timeout_ms` as for append_history_line.
QString append_history_entry(const QString& path, bool enabled, const QString& path_cell,
                             const QString& download_link, const QString& delete_link,
                             const QString& size_mb, HistoryAppend* added = nullptr,
                             int lock_timeout_ms = 10000, const QDateTime& when = {});

struct BlockResult {
  QStringList lines;  // what to show (or append)
  QString error;      // empty when every wanted line was read
  bool ok() const { return error.isEmpty(); }
};

// "Read All": the blocks of all lines in file order; on a short line the
// blocks before it and an error.
BlockResult read_all_blocks(const QString& path);

// "Read Selected": the blocks of the given lines (in the given order). On an
// error the lines are of no use; the box keeps what it shows.
BlockResult read_selected_blocks(const QString& path, const QList<int>& rows);

// Details click: the block of one line; on a short line the block's lines
// that could be built before the missing field, and an error.
BlockResult details_block(const QString& path, int row);

// What a deletion or a clear took away, to put it back: the file as it was
// (kept open, so its bytes stay readable after the file was replaced) and the
// size of the file that replaced it.
struct HistoryUndo {
  HistoryText before;
  qint64 written_size = 0;
};

struct DeleteResult {
  QList<int> removed;  // the lines removed, highest first
  QString error;       // set when a line could not be read or was not there
  HistoryText text;    // the file as written, when lines were removed
  HistoryUndo undo;    // what puts them back, when lines were removed
};

// "Delete Selected": removes the given lines in one rewrite of the file,
// copied over in pieces. Every kept line keeps its bytes. An index past the last line or a read
// error removes nothing and sets the error; a failed rewrite removes nothing
// and leaves the file as it was (its error is not shown to the user).
DeleteResult delete_history_lines(const QString& path, QList<int> rows);

// "Clear history": replaces the file by an empty one. False when that failed
// (the file is unchanged then). `undo` (when given) gets what puts the old
// file back; its `before` is an empty text when the old file could not be read.
bool clear_history_file(const QString& path, HistoryUndo* undo = nullptr);

// Undoes a deletion or a clear: history.dat becomes, byte for byte, the file
// as it was before, followed by whatever was added to it since. An error
// text, with the file untouched, when it was replaced meanwhile (it is
// shorter than what the deletion wrote) or could not be read or written.
QString undo_history_change(const QString& path, const HistoryUndo& undo);
