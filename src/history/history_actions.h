// What the History tab does with history.dat, without the widgets: every
// operation reads the file anew, so a row index is a line index of the file
// as it is now.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "history/history_entry.h"

// The rows for history_grid. A missing file is created empty first and an
// unreadable one gives no rows. A line with too few fields ends the list:
// its row is the last one and holds only the cells before the missing field.
QList<HistoryRow> load_history_rows(const QString& path);

// The grid can follow history.dat by adding rows only while it shows every
// line whole: the file's size when `rows` (as loaded from it) are all complete
// and the file ends with a line break (or is empty); -1 otherwise.
qint64 history_sync_size(const QString& path, const QList<HistoryRow>& rows);
// The rows of the lines added after the first `from` bytes of the file; none
// when they cannot be read, do not end with a line break, or one of them is
// incomplete (the caller then loads the whole file).
std::optional<QList<HistoryRow>> history_rows_after(const QString& path, qint64 from);

// Adds the entry for a finished upload when `enabled` (cfg_history is "1").
// Returns an error text when the file could not be read or written; nothing
// is written then.
QString append_history_entry(const QString& path, bool enabled, const QString& path_cell,
                             const QString& download_link, const QString& delete_link,
                             const QString& size_mb);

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

struct DeleteResult {
  QList<int> removed;  // the lines removed, in the order they were removed
  QString error;       // set when a line could not be read or was not there
};

// "Delete Selected": removes the given lines from the highest index down,
// rewriting the file after each. A line whose rewrite fails stays in the file
// and is not listed in `removed` (so the grid keeps its row) and the next one
// is tried; a read error or an index past the end stops the work.
DeleteResult delete_history_lines(const QString& path, QList<int> rows);

// "Clear history": replaces the file by an empty one. False when that failed
// (the file is unchanged then).
bool clear_history_file(const QString& path);
