/*
 * Chooses the folder for the program's files and tells an installed copy from a portable one. The
 * environment variable wins, then the executable's folder, then the per-user location; write
 * access and a marker file decide whether the second may be used.
 */
#include "files/app_dir.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString with_slash(const QString& dir) {
  // absolutePath() drops a trailing slash except for the root, so "/" stays "/".
  QString d = QDir(dir).absolutePath();
  if (!d.endsWith(u'/')) d += u'/';
  return d;
}

QString executable_dir() {
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
  // Without an application object Qt cannot give the path, so the link to the running binary is
  // read.
  return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

bool writable_dir(const QString& dir) {
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return false;
  // Making a file in a folder takes search permission (X_OK) as well as write permission.
  return ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
}

// Where the marker lies, seen from the executable's folder; the build sets it
// from its install layout.
#ifndef VX_INSTALL_MARKER
#define VX_INSTALL_MARKER "../share/vondrix-uploader/installed"
#endif

}  // namespace

bool is_installed_program_dir(const QString& exe_dir) {
  if (!writable_dir(exe_dir)) return true;
  return QFileInfo::exists(exe_dir + QStringLiteral("/" VX_INSTALL_MARKER));
}

bool program_installed() { return is_installed_program_dir(executable_dir()); }

bool folder_writable(const QString& dir) { return writable_dir(dir); }

QString compute_app_dir() {
  const QString home = qEnvironmentVariable("VONDRIX_HOME");
  if (!home.isEmpty()) {
    QDir().mkpath(home);
    return with_slash(home);
  }

  const QString exe = executable_dir();
  if (!is_installed_program_dir(exe)) return with_slash(exe);

  QString data;
  // Without an application name the data location has no folder of our own.
  if (QCoreApplication::applicationName().isEmpty())
    data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/VondrixUploader");
  else
    data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(data);
  return with_slash(data);
}
