/*
 * Turns a program's file name into an archiver kind, and that kind into everything a pack run
 * needs: the archive's extension, the argument list and the way the password travels. The search
 * settles which program is in the settings; the same name test then decides whether a stored
 * choice still counts. Nothing is started here, and the search alone changes state, in the
 * settings passed to it.
 */
#include "archive/archiver.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "platform/archiver_location.h"
#include "settings/settings.h"
#include "text/language.h"

ArchiverKind archiver_kind(const QString& program) {
  QString name = QFileInfo(program).fileName().toLower();
  // "WinRAR.exe" is lowered to "winrar.exe" and loses four characters, leaving "winrar".
  if (name.endsWith(".exe")) name.chop(4);
  if (name == "rar" || name == "winrar") return ArchiverKind::Rar;
  if (name == "7zz" || name == "7z" || name == "7za") return ArchiverKind::SevenZip;
  return ArchiverKind::None;
}

QStringList archiver_names() { return {"rar", "7zz", "7z", "7za"}; }

QString archiver_file_filter() { return msg(Msg::FilterArchiver).arg(archiver_names().join(' ')); }

QString archive_extension(ArchiverKind kind) {
  switch (kind) {
    case ArchiverKind::Rar:
      return ".rar";
    case ArchiverKind::SevenZip:
      return ".7z";
    case ArchiverKind::None:
      break;
  }
  return ".zip";
}

bool find_archiver(Settings& settings) {
  const QString found = locate_system_archiver(archiver_names());
  if (!found.isEmpty()) {
    settings.general.archiver = found;
    return true;
  }
  // Both tests matter: a known name may point to a deleted file, and an existing file may be no
  // archiver.
  if (archiver_kind(settings.general.archiver) != ArchiverKind::None &&
      QFileInfo(settings.general.archiver).isFile())
    return true;
  settings.general.archiver.clear();
  settings.general.autozip = false;
  return false;
}

int seven_zip_level(int level) {
  static const int map[] = {0, 1, 3, 5, 7, 9};
  if (level < 0) return 0;
  // The two bounds keep the index within the six entries; level 4, for example, gives 7.
  if (level > 5) return 9;
  return map[level];
}

bool password_on_stdin(ArchiverKind kind) { return kind == ArchiverKind::SevenZip; }

QStringList archiver_arguments(ArchiverKind kind, const PackRequest& r) {
  QStringList args;
  if (kind == ArchiverKind::Rar) {
    args << "a" << r.archive_stem + ".rar" << r.source << "-ep"
         << "-m" + r.level;
    if (r.volume_bytes > 0) args << "-v" + QString::number(r.volume_bytes) + "b";
    if (!r.password.isEmpty()) args << "-hp" + r.password;
  } else if (kind == ArchiverKind::SevenZip) {
    bool ok = false;
    // A failed conversion yields 0, which would mean storing without compression, so `ok` selects
    // 5 instead.
    const int level = r.level.toInt(&ok);
    // -spd: a '*' or '?' in a file name is a character, not a wildcard.
    // -bso0 -bsp1: only the progress on standard output.
    args << "a"
         << "-t7z"
         << "-mx=" + QString::number(ok ? seven_zip_level(level) : 5) << "-spd"
         << "-y"
         << "-bso0"
         << "-bsp1";
    if (r.volume_bytes > 0) args << "-v" + QString::number(r.volume_bytes) + "b";
    // The bare -p makes 7-Zip ask for the password, which keeps it out of the process list.
    if (!r.password.isEmpty())
      args << "-p"
           << "-mhe=on";
    // An absolute source is stored under its file name alone.
    args << "--" << r.archive_stem + ".7z" << r.source;
  }
  // For None the list is still empty here.
  return args;
}

bool is_seven_zip_archive_name(const QString& file_name) {
  // At least three digits are required: "x.7z.001" matches, "x.7z.01" does not.
  static const QRegularExpression volume(R"(\.7z(\.[0-9]{3,})?$)");
  // Most names have no ".7z" at all; the pattern is asked only about those that do.
  return file_name.contains(QLatin1String(".7z")) && volume.match(file_name).hasMatch();
}
