#include <dirent.h>
#include <sys/stat.h>

#include <QFile>

#include "platform/folder_listing.h"

std::vector<FolderEntry> list_folder_files(const QString& folder) {
  std::vector<FolderEntry> out;
  QByteArray base = QFile::encodeName(folder);
  if (!base.endsWith('/')) base += '/';
  DIR* dir = ::opendir(base.constData());
  if (!dir) return out;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray raw(e->d_name);
    if (raw == "." || raw == "..") continue;
    struct stat st {};
    // A link is followed: one to a folder is a folder. A broken link stays in
    // the list; the intake finds it names no file.
    if (::stat((base + raw).constData(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    const QString name = QFile::decodeName(raw);
    out.push_back({name, QFile::encodeName(name) == raw});
  }
  ::closedir(dir);
  return out;
}
