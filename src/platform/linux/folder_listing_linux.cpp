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
    // A link is followed: one to a folder is a folder. A broken link stays in
    // the list; the intake finds it names no file. Where the folder tells the
    // kind of an entry, a file or a folder needs no look of its own (a folder
    // of a hundred thousand files would stall the window for a second).
    if (e->d_type == DT_DIR) continue;
    struct stat st {};
    if (e->d_type != DT_REG && ::stat((base + raw).constData(), &st) == 0 && S_ISDIR(st.st_mode))
      continue;
    const QString name = QFile::decodeName(raw);
    out.push_back({name, QFile::encodeName(name) == raw});
  }
  ::closedir(dir);
  return out;
}
