#pragma once

#include <QString>
#include <QStringList>

// Token `index` of a command line: 0 is the program path, 1 the first
// argument. Blanks and control characters separate tokens, double quotes
// group, a token holds at most 4096 characters. Empty when there are fewer.
QString get_argument(const QString& text, int index);

// The whole command line of this process as one text, each part quoted so
// that get_argument(text, i) gives back argument i exactly.
QString join_command_line(const QStringList& arguments);
