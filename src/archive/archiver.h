// The outside archiver: which kind a program is, how the system's one is
// found, and the command line each kind gets.
//
// Two kinds are told apart by the program's file name: the rar kind (rar, and
// WinRAR.exe / Rar.exe on Windows) and the 7-Zip kind (7zz, 7z, 7za). Both are
// started directly with an argument list, never through a shell.
#pragma once

#include <QString>
#include <QStringList>

struct Settings;

enum class ArchiverKind { None, Rar, SevenZip };

// By the file name of `program` (case ignored, a trailing ".exe" too).
ArchiverKind archiver_kind(const QString& program);

// The archiver names of this platform in the order they are searched.
QStringList archiver_names();

// Filter of the file dialog behind the "..." button: the archiver names only.
QString archiver_file_filter();

// The extension an archive of this kind gets: ".rar", ".7z", ".zip" for none.
QString archive_extension(ArchiverKind kind);

// Looks for the archiver (rar first, then 7-Zip) and puts it into
// settings.general.archiver. When the system has none, an archiver the user chose
// that still exists is kept. With no archiver at all settings.general.archiver is
// emptied and settings.general.autozip set to "0", in memory only; the result is then
// false and the caller clears the "Auto-Archive" box.
bool find_archiver(Settings& settings);

// What one archiver call is to make.
struct PackRequest {
  QString archive_stem;     // folder + archive name, without any extension
  QString source;           // full path of the file to pack
  QString level;            // "0" (store) .. "5" (strongest)
  qint64 volume_bytes = 0;  // > 0: split into volumes of this many bytes
  QString password;         // empty: no encryption
};

// The argument list for `kind`. The rar kind gets
//   a "<stem>.rar" "<source>" -ep -m<level> [-v<bytes>b] [-hp<password>]
// with the password on the command line (rar has no other way that works
// without a terminal). The 7-Zip kind gets the same in its own syntax, level
// 0..5 mapped onto 0,1,3,5,7,9, file names encrypted with the password; its
// password is not in the list but written to the archiver's standard input
// (see password_on_stdin).
QStringList archiver_arguments(ArchiverKind kind, const PackRequest& request);

// Whether `kind` reads the password from its standard input.
bool password_on_stdin(ArchiverKind kind);

// The 7-Zip level for a level 0..5 (below 0 gives 0, above 5 gives 9).
int seven_zip_level(int level);

// A 7-Zip archive or one of its volumes by name: "x.7z", "x.7z.001", ...
// (case-sensitive, like the rest of the intake's archive list).
bool is_seven_zip_archive_name(const QString& file_name);
