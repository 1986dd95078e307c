// Where the system keeps its archiver.
//
// Linux: the first of the given program names found in an executable file of
// a folder of PATH (empty entries, which would mean the current folder, are
// skipped). A Windows build reads instead the default value of
// HKEY_CLASSES_ROOT "Applications\WinRAR.exe\shell\open\command" and takes its
// first item: after leading blanks and control characters, the text inside a
// leading pair of double quotes, else the text up to the first blank, control
// character or double quote; the item counts only when it names an existing
// file.
#pragma once

#include <QString>
#include <QStringList>

// The first of `names` found along `search_path` (PATH's form, folders
// separated by ':'); empty when none is there.
QString find_program_in_path(const QStringList& names, const QString& search_path);

// The archiver the system offers among `names`, searched in that order; empty
// when there is none.
QString locate_system_archiver(const QStringList& names);
