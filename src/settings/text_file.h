// The program's own line files (history.dat, ~queue.tmp, the links file) and
// the service's plain-text replies: lines ended by CR, LF or CR LF.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The lines of a text; CR, LF and CR LF each end a line, and a final line
// break adds no empty line after it.
QStringList split_text_lines(const QString& text);

// The lines as the program writes its files: the system's code page, no
// byte-order mark, CR LF after every line, the last one included.
QByteArray text_file_bytes(const QStringList& lines);

// The lines of a file in the program's form. An empty text when it was read,
// else why not (then `lines` is left empty).
QString read_text_file(const QString& path, QStringList* lines);
