// settings.ini in the program folder: reading it into the cfg_ variables and
// writing them back. The section "compressor" belongs to the compression
// dialog, and lines a user added are kept; both survive every save.
#pragma once

#include <QString>
#include <functional>

// Sets app_dir, reads app_dir + "settings.ini" into the settings variables
// (a missing key takes its default; a missing file gives every default and is
// not created), then runs the apply hook. A file that exists but cannot be
// read leaves the variables as they are; the hook runs all the same. Never
// throws.
void load_settings();

// Writes every setting except the "compressor" section. The whole new file is
// built in memory and renamed into place in one step, so a save that fails
// (a write-protected folder, a full disk) leaves the old file as it was; the
// failure is not reported and the variables keep their values. Never throws.
void save_settings();

// The routine load_settings ends with (the main window's apply_settings).
// Without one, loading only fills the variables.
void set_apply_settings_hook(std::function<void()> hook);

// app_dir + "settings.ini".
QString settings_path();
