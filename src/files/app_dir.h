// The program folder (app_dir) that holds settings.ini, history.dat,
// ~queue.tmp and downloaded updates.
#pragma once

#include <QString>

// The program folder in use, absolute with a trailing "/": set once when
// settings.ini is first read (compute_app_dir()), or by a test to a folder
// of its own. One for the whole program, as the folder is: every file the
// program keeps is found by it.
inline QString app_dir;

// The folder, absolute and with a trailing "/":
//  1. VONDRIX_HOME when set (created when missing);
//  2. else the executable's folder when it can be written and is no
//     installation (portable use);
//  3. else the per-user data folder (created).
QString compute_app_dir();

// True when `exe_dir` holds an installed program (a package, `cmake
// --install`) rather than a portable copy: the folder cannot be written, or
// it is the bin folder of an install prefix, whose data folder carries the
// marker file share/vondrix-uploader/installed. An installed program keeps
// its files in the per-user data folder and is updated the way it was
// installed, never by itself.
bool is_installed_program_dir(const QString& exe_dir);

// The same for the running program's folder.
bool program_installed();

// Whether files can be made in `dir` (permissions, a read-only mount).
bool folder_writable(const QString& dir);
