// The program's own line files (history.dat, ~queue.tmp, the links file) and
// the service's plain-text replies: lines ended by CR, LF or CR LF.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "files/regular_file.h"

// The lines of a text; CR, LF and CR LF each end a line, and a final line
// break adds no empty line after it.
QStringList split_text_lines(const QString& text);

// The lines as the program writes its files: the system's code page, no
// byte-order mark, CR LF after every line, the last one included.
QByteArray text_file_bytes(const QStringList& lines);

// The lines of a regular file of at most `max_bytes` in the program's form;
// `lines` is left empty unless Usable (`why`: see read_regular_file).
FileUse read_text_file(const QString& path, qint64 max_bytes, QStringList* lines,
                       QString* why = nullptr);
