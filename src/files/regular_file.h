// Files the program reads (settings.ini, history.dat, ~queue.tmp, the links
// file, a downloaded update) may have been replaced by something else: only
// a regular file is opened (a link to one is followed), so a pipe never
// blocks the program and a device such as /dev/zero never floods its memory.
// A file refused here is left as it is: nothing writes over it.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

enum class FileUse {
  Usable,
  Missing,     // nothing there (reading only: a writer creates the file)
  NotAFile,    // a folder, a pipe, a device, a link that leads nowhere
  TooLarge,    // above the reader's limit
  Unreadable,  // no permission, a read error
};

// Opens `file` (its name set) in `mode` only when a regular file stands at
// its name, or, for a mode that writes, nothing stands there yet (the file
// is then created). The check is made on the opened file itself, which was
// opened without waiting, so nothing swapped in after a look at the name
// gets through. Usable when `file` is open; otherwise it stays closed and
// `why` gets the system's reason for Unreadable.
FileUse open_regular_file(QFile& file, QIODevice::OpenMode mode, QString* why = nullptr);

// Reads a whole regular file of at most `max_bytes` into `bytes` (left empty
// unless Usable).
FileUse read_regular_file(const QString& path, qint64 max_bytes, QByteArray* bytes,
                          QString* why = nullptr);

// Why a file was not used, in the language in force ("it is not a regular
// file"); `max_bytes` names the limit of TooLarge, `why` the system's reason
// of Unreadable. Empty for Usable and Missing.
QString file_use_reason(FileUse use, qint64 max_bytes = 0, const QString& why = {});

// What stands at a path, from a single look (a link is followed, so a link
// to nothing exists as little as the nothing it leads to).
struct PathKind {
  bool exists = false;
  bool file = false;    // a regular file
  bool folder = false;  // a folder
};
PathKind path_kind(const QString& path);

// Opens the file at `path` for reading and closes it again: its size in
// bytes then, or -1 with `why` set to the system's reason. It does not wait
// for a pipe that was put in the file's place.
qint64 readable_file_size(const QString& path, QString* why);
