#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <memory>

#include "platform/folder_listing.h"

void for_each_folder_file(const QString& folder,
                          const std::function<void(const FolderEntry&)>& take) {
  QByteArray base = QFile::encodeName(folder);
  if (!base.endsWith('/')) base += '/';
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.constData()), &::closedir);
  if (!dir) return;
  while (const dirent* e = ::readdir(dir.get())) {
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
    take(FolderEntry{raw});
  }
}
