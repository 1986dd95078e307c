// settings.ini in the program folder: reading it into the Settings value and
// writing it back. The section "compressor" is written by the compression
// dialog alone, the rest by save_settings; each save keeps the other's
// lines, and lines a user added survive both.
#pragma once

#include <QString>
#include <functional>

#include "settings/ini_file.h"
#include "settings/settings.h"

// Every setting of the file into `settings` (a missing key gives the
// member's default), and back: write_settings every one but the
// "compressor" section, write_compressor_settings that section. Only these
// know the file's keys.
void read_settings(const IniFile& ini, Settings* settings);
void write_settings(IniFile& ini, const Settings& settings);
void write_compressor_settings(IniFile& ini, const Settings& settings);

// Sets app_dir, reads app_dir + "settings.ini" into `settings` (a missing key
// takes its default; a missing file gives every default and is not created),
// then runs `apply` (when given: the owner applies what was read). A file that
// exists but cannot be used (unreadable, not a regular file, too large, a
// broken encoding) gives every default too, is never written over, and is
// named by last_settings_load(). Never throws.
void load_settings(Settings& settings, const std::function<void()>& apply = {});

// What the last load_settings found: Loaded or Missing when all is well,
// else why the file was not used (`why`: the system's reason, if any). Kept
// for the whole program, as app_dir is: it describes the program's one
// settings.ini, not any settings value.
struct SettingsLoad {
  IniFile::LoadResult result = IniFile::LoadResult::Missing;
  QString why;
};
SettingsLoad last_settings_load();
// What was wrong with settings.ini itself, in the language now in force;
// empty when the file was loaded or is missing.
QString settings_file_note();

// Writes every setting except the "compressor" section. A file that
// load_settings could not use is not written at all. The whole new file is
// built in memory and renamed into place in one step, so a save that fails
// (a write-protected folder, a full disk) leaves the old file as it was and
// `settings` keep their values. Returns why the file could not be
// written, for the caller to report; empty when it was written (or, being
// unusable, was deliberately left alone). Never throws.
QString save_settings(const Settings& settings);
// The same for the "compressor" section alone, in the order type, password
// (sealed), splitsize, weight; every other line of the file stays as it is.
QString save_compressor_settings(const Settings& settings);

// app_dir + "settings.ini".
QString settings_path();
