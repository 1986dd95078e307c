#include "settings/app_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class AppDir : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = qgetenv("VONDRIX_HOME"); }
  void TearDown() override {
    if (saved_.isNull())
      qunsetenv("VONDRIX_HOME");
    else
      qputenv("VONDRIX_HOME", saved_);
  }
  QByteArray saved_;
};

TEST_F(AppDir, HomeFromEnvironmentIsCreatedAndEndsInSlash) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString home = tmp.filePath("not/yet/there");
  qputenv("VONDRIX_HOME", home.toUtf8());
  EXPECT_EQ(compute_app_dir(), home + "/");
  EXPECT_TRUE(QFileInfo(home).isDir());

  qputenv("VONDRIX_HOME", (tmp.path() + "/").toUtf8());
  EXPECT_EQ(compute_app_dir(), tmp.path() + "/");
}

// The executable's folder when it can be written, else the per-user data
// folder (under the temporary XDG_DATA_HOME of this program), made on demand.
TEST_F(AppDir, WithoutHomeExecutableFolderOrUserDataFolder) {
  qunsetenv("VONDRIX_HOME");
  const QString exe_dir = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
  if (QFileInfo(exe_dir).isWritable()) {
    EXPECT_EQ(compute_app_dir(), exe_dir + "/");
  } else {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME") + "/VondrixUploader";
    EXPECT_EQ(compute_app_dir(), data + "/");
    EXPECT_TRUE(QFileInfo(data).isDir());
  }
}

}  // namespace
