// The entries of one folder as the file system lists them, including names
// whose bytes are not text in the system's encoding (a folder listing by
// name alone would drop those without a word).
#pragma once

#include <QString>
#include <vector>

struct FolderEntry {
  QString name;       // bytes that are no text show as U+FFFD
  bool name_is_text;  // false: `name` does not lead back to the file
};

// Every entry that is not a folder (nor a link to one), in the file system's
// own order; sub-folders, "." and ".." are left out. Empty when the folder
// cannot be read.
std::vector<FolderEntry> list_folder_files(const QString& folder);
