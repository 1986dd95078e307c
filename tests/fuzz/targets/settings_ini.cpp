// settings.ini as users edit it and crashes leave it: the in-memory file and
// the whole load with its value conversions.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "files/app_dir.h"
#include "fuzz_target.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

namespace {

const QString& home() {
  static QTemporaryDir dir;
  static const bool set = [] {
    // The program folder and the per-user key folder both go to a private place.
    qputenv("VONDRIX_HOME", QFile::encodeName(dir.path()));
    qputenv("HOME", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    return true;
  }();
  (void)set;
  static const QString path = dir.path();
  return path;
}

}  // namespace

FUZZ_TARGET(settings_ini) {
  const QByteArray bytes = fuzz_bytes(data, size);

  IniFile ini = IniFile::from_bytes(bytes);
  // What is written reads back to the same file. A file whose byte-order mark
  // promises an encoding its bytes break is never written (its lines are the
  // raw bytes), so it is only read.
  if (!ini.bad_encoding()) {
    const QByteArray written = ini.to_bytes();
    const IniFile again = IniFile::from_bytes(written);
    FUZZ_CHECK(!again.bad_encoding());
    FUZZ_CHECK(again.to_bytes() == written);
  }
  for (const QString& section : ini.sections()) {
    for (const QString& key : ini.keys(section)) {
      (void)ini.read_string(section, key, {});
      (void)ini.read_integer(section, key, 0);
      (void)ini.read_bool(section, key, false);
    }
  }
  // A value written is the value read, whatever the file held before.
  ini.write_string(QStringLiteral("general"), QStringLiteral("language"), QStringLiteral("x y"));
  FUZZ_CHECK(ini.read_string(QStringLiteral("general"), QStringLiteral("language"), {}) ==
             QStringLiteral("x y"));

  // The program's own load: every variable from these bytes.
  QFile file(home() + QStringLiteral("/settings.ini"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
  file.write(bytes);
  file.close();
  app_dir.clear();
  Settings settings;
  load_settings(settings);
  return 0;
}
