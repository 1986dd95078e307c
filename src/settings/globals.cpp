#include "settings/globals.h"

void reset_globals() {
  cfg() = Settings{};

  // The folder settings.ini is read from: found again at the next load.
  app_dir.clear();
}
