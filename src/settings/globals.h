// The settings in force (cfg()), as settings.ini holds them. The run-time
// state lives with its owners: the run control, the window, the intake and
// the account check; the program folder (app_dir) in files/app_dir.h.
//
// Everything here is owned by the main thread. Worker threads never read these
// directly except the atomic flags below; they take a SettingsSnapshot when
// they are created.
#pragma once

#include <QString>
#include <QStringList>

#include "files/app_dir.h"
#include "settings/settings.h"
#include "settings/settings_snapshot.h"

// ---- settings (settings.ini) ----
// The settings in force, read by load_settings and written by save_settings.
inline Settings& cfg() {
  static Settings settings;
  return settings;
}

// Puts the settings back to their defaults and forgets the program folder
// (tests use it between cases).
void reset_globals();
