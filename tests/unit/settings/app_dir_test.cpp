#include "files/app_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

// A portable copy sits in a folder the user can write; an installed one in a
// folder the user cannot write, or in the bin folder of an install prefix,
// which the installation marks.
TEST(InstalledProgramDir, PortableOnlyInAWritableUnmarkedFolder) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString root = tmp.path();
  const auto mkfile = [](const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
  };
  ASSERT_TRUE(QDir().mkpath(root + "/portable"));
  ASSERT_TRUE(QDir().mkpath(root + "/build/bin"));
  ASSERT_TRUE(mkfile(root + "/prefix/share/vondrix-uploader/installed"));
  ASSERT_TRUE(QDir().mkpath(root + "/prefix/bin"));
  // A marker of some other program, or in the wrong place, counts for nothing.
  ASSERT_TRUE(mkfile(root + "/other/share/other-program/installed"));
  ASSERT_TRUE(QDir().mkpath(root + "/other/bin"));
  ASSERT_TRUE(mkfile(root + "/beside/bin/installed"));
  ASSERT_TRUE(QDir().mkpath(root + "/readonly"));
  ASSERT_TRUE(QFile::setPermissions(root + "/readonly", QFile::ReadOwner | QFile::ExeOwner));

  const struct {
    QString dir;
    bool installed;
  } cases[] = {
      {root + "/portable", false},  {root + "/build/bin", false},  {root + "/prefix/bin", true},
      {root + "/other/bin", false}, {root + "/beside/bin", false}, {root + "/missing", true},
      {root + "/readonly", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir.toStdString());
    // The super-user can write anywhere, so a read-only folder is not one to him.
    if (c.dir.endsWith("/readonly") && ::geteuid() == 0) continue;
    EXPECT_EQ(is_installed_program_dir(c.dir), c.installed);
  }
  QFile::setPermissions(root + "/readonly", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

}  // namespace
