// The settings a worker thread works with: a copy taken on the main thread
// when the worker is created, so the worker never reads what the main thread
// may change meanwhile.
#pragma once

#include <QString>

#include "settings/settings.h"

struct SettingsSnapshot {
  Settings settings;
  QString ca_file;  // the cafile setting made absolute (empty: none)
  static SettingsSnapshot take(const Settings& settings);
};
