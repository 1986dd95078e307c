// The entries of one folder as the file system lists them, including names
// whose bytes are not text in the system's encoding (a folder listing by
// name alone would drop those without a word).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>

struct FolderEntry {
  QByteArray raw;  // the name's bytes as the folder gives them
  // The name as text (bytes that are no text show as U+FFFD), and whether it
  // leads back to the file.
  QString name() const { return QFile::decodeName(raw); }
  static bool is_text(const QString& name, const QByteArray& raw) {
    return QFile::encodeName(name) == raw;
  }
};

// Every entry that is not a folder (nor a link to one), in the file system's
// own order, handed to `take` as it is read; sub-folders, "." and ".." are
// left out. Nothing when the folder cannot be read. The folder is read a
// piece at a time while `take` runs, so a folder of a hundred thousand files
// is never read in one go on the window thread; an exception from `take`
// ends the reading.
void for_each_folder_file(const QString& folder,
                          const std::function<void(const FolderEntry&)>& take);
