/*
 * Looks for a program in the absolute folders of a colon-separated search path;
 * locate_system_archiver passes the process's own PATH.
 */
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/archiver_location.h"

QString find_program_in_path(const QStringList& names, const QString& search_path) {
  QStringList folders;
  for (const QString& folder : search_path.split(':', Qt::SkipEmptyParts))
    if (QFileInfo(folder).isAbsolute()) folders << folder;
  // Given an empty list, findExecutable would search PATH itself.
  if (folders.isEmpty()) return {};
  // Name order beats folder order.
  for (const QString& name : names) {
    const QString found = QStandardPaths::findExecutable(name, folders);
    if (!found.isEmpty()) return found;
  }
  return {};
}

QString locate_system_archiver(const QStringList& names) {
  return find_program_in_path(names, qEnvironmentVariable("PATH"));
}
