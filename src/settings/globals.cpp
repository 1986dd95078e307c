#include "settings/globals.h"

#include "settings/service_hosts.h"

void reset_globals() {
  cfg() = Settings{};

  // The folder settings.ini is read from: found again at the next load.
  app_dir.clear();
}

SettingsSnapshot SettingsSnapshot::take() {
  SettingsSnapshot s;
  s.settings = cfg();
  s.ca_file = ca_file_path(cfg().service.ca_file, ::app_dir);
  return s;
}
