/*
 * Copies the settings and resolves the certificate path once, against app_dir as it stands then.
 */
#include "settings/settings_snapshot.h"

#include "files/app_dir.h"
#include "settings/service_hosts.h"

SettingsSnapshot SettingsSnapshot::take(const Settings& settings) {
  SettingsSnapshot s;
  s.settings = settings;
  s.ca_file = ca_file_path(settings.service.ca_file, ::app_dir);
  return s;
}
