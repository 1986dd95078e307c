// A folder's files are handed over while the folder is read; sub-folders are
// left out, and an exception from the taker ends the reading without leaving
// the folder open.
#include "platform/folder_listing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <set>
#include <stdexcept>

namespace {

int open_descriptors() {
  return int(QDir("/proc/self/fd")
                 .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries)
                 .size());
}

}  // namespace

TEST(FolderListing, FilesAreTakenAndAThrowLeavesNoFolderOpen) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name : {"a.bin", "b.bin", "c d.bin"}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));

  std::set<QByteArray> taken;
  for_each_folder_file(dir.path(), [&](const FolderEntry& e) { taken.insert(e.raw); });
  EXPECT_EQ(taken, (std::set<QByteArray>{"a.bin", "b.bin", "c d.bin"}));

  const int before = open_descriptors();
  int calls = 0;
  EXPECT_THROW(for_each_folder_file(dir.path(),
                                    [&](const FolderEntry&) {
                                      ++calls;
                                      throw std::runtime_error("cannot open");
                                    }),
               std::runtime_error);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(open_descriptors(), before);
}
