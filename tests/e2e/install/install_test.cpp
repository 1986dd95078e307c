// The program as a user gets it: installed into a prefix by `cmake --install`,
// its desktop files checked with the desktop's own validators, and the
// installed program started through its desktop entry against the local
// service, keeping its files in the per-user data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "settings/program_constants.h"
#include "support/desktop_entry.h"
#include "support/local_service.h"
#include "support/print_qt.h"

namespace {

const QString kName = "vondrix-uploader";
const QString kMetainfo = "share/metainfo/example.vondrix.uploader.metainfo.xml";
const QString kDesktop = "share/applications/vondrix-uploader.desktop";
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

struct Outcome {
  int code = -1;  // -1: did not start, crashed or timed out
  QString output;
};

Outcome run_tool(const QString& program, const QStringList& args, int timeout_ms = 120000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  Outcome r;
  if (!p.waitForFinished(timeout_ms)) {
    p.kill();
    p.waitForFinished(5000);
  }
  r.output = QString::fromUtf8(p.readAll());
  if (p.exitStatus() == QProcess::NormalExit && p.error() != QProcess::FailedToStart)
    r.code = p.exitCode();
  return r;
}

// One installation for every test of this program, into a prefix whose name
// has a blank, as a user's own prefix may.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tmp = new QTemporaryDir();
    prefix = tmp->path() + "/pre fix";
    const QString bin = qEnvironmentVariable("VX_BIN_DIR");
    const QString build = bin.isEmpty() ? QString() : QFileInfo(bin + "/..").canonicalFilePath();
    QString cmake = qEnvironmentVariable("VX_CMAKE_COMMAND");
    if (cmake.isEmpty()) cmake = "cmake";
    if (build.isEmpty()) {
      install_error = "VX_BIN_DIR is not set: no build folder to install from";
      return;
    }
    const Outcome r = run_tool(cmake, {"--install", build, "--prefix", prefix});
    if (r.code != 0) install_error = "cmake --install failed:\n" + r.output;
  }
  static void TearDownTestSuite() {
    delete tmp;
    tmp = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(install_error.isEmpty()) << install_error.toStdString(); }

  static QString path(const QString& relative) { return prefix + "/" + relative; }
  static QString program() { return path("bin/" + kName); }

  static inline QTemporaryDir* tmp = nullptr;
  static inline QString prefix;
  static inline QString install_error;
};

TEST_F(Installed, EveryFileIsWhereTheDesktopLooksForIt) {
  QStringList expected = {"bin/vondrix-uploader",
                          "bin/vondrix-upload",
                          "bin/vondrix-service",
                          kDesktop,
                          kMetainfo,
                          "share/icons/hicolor/scalable/apps/vondrix-uploader.svg",
                          "share/man/man1/vondrix-uploader.1.gz",
                          "share/man/man1/vondrix-upload.1.gz",
                          "share/man/man1/vondrix-service.1.gz",
                          "share/vondrix-uploader/installed",
                          "share/doc/vondrix-uploader/copyright",
                          "share/doc/vondrix-uploader/changelog.Debian.gz"};
  for (int size : kIconSizes)
    expected << QString("share/icons/hicolor/%1x%1/apps/vondrix-uploader.png").arg(size);
  expected.sort();
  QStringList found;
  QDirIterator it(prefix, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(prefix).relativeFilePath(it.next());
  found.sort();
  EXPECT_EQ(found, expected);

  for (const char* exe : {"bin/vondrix-uploader", "bin/vondrix-upload", "bin/vondrix-service"})
    EXPECT_TRUE(QFileInfo(path(exe)).isExecutable()) << exe;
  // Each picture has the size its folder promises.
  for (int size : kIconSizes) {
    const QImage icon(
        path(QString("share/icons/hicolor/%1x%1/apps/vondrix-uploader.png").arg(size)));
    EXPECT_EQ(icon.size(), QSize(size, size)) << size;
    EXPECT_TRUE(icon.hasAlphaChannel()) << size;
  }
}

TEST_F(Installed, DesktopEntryStartsTheInstalledProgramWithOneFile) {
  vx::test::Groups entry = vx::test::read_desktop_file(path(kDesktop));
  auto& keys = entry["Desktop Entry"];
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Icon"], kName);
  EXPECT_FALSE(keys["Name[de]"].isEmpty());
  EXPECT_FALSE(keys["Comment[de]"].isEmpty());
  EXPECT_TRUE(keys["Categories"].split(';').contains("FileTransfer"));
  const std::optional<QStringList> command = vx::test::exec_command(keys["Exec"], "/some file");
  ASSERT_TRUE(command.has_value()) << keys["Exec"].toStdString();
  EXPECT_EQ(*command, QStringList({program(), "/some file"}));

  // The AppStream data names this entry and this icon.
  QFile meta(path(kMetainfo));
  ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
  const QByteArray xml = meta.readAll();
  EXPECT_TRUE(
      xml.contains("<launchable type=\"desktop-id\">vondrix-uploader.desktop</launchable>"));
  EXPECT_TRUE(xml.contains("<icon type=\"stock\">vondrix-uploader</icon>"));
  EXPECT_TRUE(xml.contains("<screenshot type=\"default\">"));
  EXPECT_TRUE(xml.contains("<release version=\"" +
                           QString(program_version).replace(',', '.').toUtf8() + "\""));
}

TEST_F(Installed, DesktopEntryPassesDesktopFileValidate) {
  const QString tool = QStandardPaths::findExecutable("desktop-file-validate");
  if (tool.isEmpty())
    GTEST_SKIP() << "desktop-file-validate is missing (package desktop-file-utils)";
  const Outcome r = run_tool(tool, {path(kDesktop)});
  EXPECT_EQ(r.code, 0) << r.output.toStdString();
  EXPECT_TRUE(r.output.trimmed().isEmpty()) << r.output.toStdString();
}

TEST_F(Installed, MetainfoPassesAppstreamcliValidate) {
  const QString tool = QStandardPaths::findExecutable("appstreamcli");
  if (tool.isEmpty()) GTEST_SKIP() << "appstreamcli is missing (package appstream)";
  // Without the network: the service's addresses are not looked up.
  const Outcome r = run_tool(tool, {"validate", "--no-net", path(kMetainfo)});
  EXPECT_EQ(r.code, 0) << r.output.toStdString();
  EXPECT_FALSE(r.output.contains("W: ")) << r.output.toStdString();
  EXPECT_FALSE(r.output.contains("E: ")) << r.output.toStdString();
}

TEST_F(Installed, ManualPagesFormatWithoutWarnings) {
  const QString man = QStandardPaths::findExecutable("man");
  if (man.isEmpty()) GTEST_SKIP() << "man is missing (package man-db)";
  for (const QString page : {"vondrix-uploader", "vondrix-upload", "vondrix-service"}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MANWIDTH", "80");
    p.setProcessEnvironment(env);
    p.start(man, {"--warnings", "-E", "UTF-8", "-l", path("share/man/man1/" + page + ".1.gz")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    const QString warnings = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << page.toStdString() << ": " << warnings.toStdString();
    EXPECT_TRUE(warnings.isEmpty()) << page.toStdString() << ": " << warnings.toStdString();
    EXPECT_TRUE(text.contains("SYNOPSIS")) << page.toStdString();
  }
  const Outcome r = run_tool(man, {"-l", path("share/man/man1/vondrix-uploader.1.gz")});
  EXPECT_TRUE(r.output.contains("-links:")) << r.output.toStdString();
  EXPECT_TRUE(r.output.contains("VONDRIX_HOME")) << r.output.toStdString();
}

// The installed program, started the way the desktop starts it, uploads one
// file to the installed local service; its files go to the per-user data
// folder, never next to the program, and its context-menu entries start the
// installed program.
TEST_F(Installed, InstalledProgramUploadsAFileAndKeepsItsFilesPerUser) {
  QTemporaryDir user;
  ASSERT_TRUE(user.isValid());
  const QString data = user.path() + "/data";
  const QString runtime = user.path() + "/runtime";
  const QString folder = data + "/VondrixUploader";
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir().mkpath(runtime));
  ::chmod(QFile::encodeName(runtime).constData(), 0700);

  // The installed service, not the one in the build folder.
  const QByteArray bin_dir = qgetenv("VX_BIN_DIR");
  qputenv("VX_BIN_DIR", QFile::encodeName(path("bin")));
  vx::test::LocalService service;
  const bool started = service.start();
  qputenv("VX_BIN_DIR", bin_dir);
  ASSERT_TRUE(started);

  const QString hostport = QString("127.0.0.1:%1").arg(service.port());
  QFile ini(folder + "/settings.ini");
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(
      QString("[general]\nhistory=1\nqueue=1\naupos=1\nupdate=0\n"
              "[upload]\nnotify=0\n"
              "[display]\nlanguage=english\nstayontop=0\ncontext=1\n"
              "[service]\nsite=%1\ndownload=%1\nuploadhost=up{server}{carrier}.localhost:%2\n")
          .arg(hostport)
          .arg(service.port())
          .toUtf8());
  ini.close();

  QByteArray content(150000, Qt::Uninitialized);
  for (int i = 0; i < content.size(); ++i) content[i] = char((i * 31 + 7) & 0xff);
  const QString file = user.path() + "/holiday photo.bin";
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
  f.close();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("VONDRIX_HOME");
  env.insert("HOME", user.path());
  env.insert("XDG_DATA_HOME", data);
  env.insert("XDG_CONFIG_HOME", user.path() + "/config");
  env.insert("XDG_RUNTIME_DIR", runtime);
  env.insert("QT_QPA_PLATFORM", "offscreen");

  // The first copy is told to quit once the queue is done ...
  QProcess first;
  first.setProcessEnvironment(env);
  first.setProcessChannelMode(QProcess::ForwardedChannels);
  first.start(program(), {"-quit"});
  ASSERT_TRUE(first.waitForStarted(10000));
  QElapsedTimer t;
  t.start();
  while (!QFile::exists(runtime + "/VondrixUploader.sock") && t.elapsed() < 30000) QTest::qWait(50);
  ASSERT_TRUE(QFile::exists(runtime + "/VondrixUploader.sock"));

  // ... and the file comes as "Open with" hands it over: through the entry's
  // Exec line, in a second copy that passes it on.
  const std::optional<QStringList> command = vx::test::exec_command(
      vx::test::read_desktop_file(path(kDesktop))["Desktop Entry"]["Exec"], file);
  ASSERT_TRUE(command.has_value());
  QProcess second;
  second.setProcessEnvironment(env);
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  second.start(command->first(), command->mid(1));
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0);

  if (!first.waitForFinished(120000)) {
    first.kill();
    first.waitForFinished(5000);
    FAIL() << "the installed program did not finish its upload and quit";
  }
  EXPECT_EQ(first.exitCode(), 0);

  // The history in the per-user folder holds the one upload, and its
  // download link gives the bytes back.
  QFile history(folder + "/history.dat");
  ASSERT_TRUE(history.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(history.readAll()).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 1);
  const QStringList fields = lines[0].split('|');
  ASSERT_GE(fields.size(), 3);
  EXPECT_EQ(fields[0], "holiday_photo.bin");
  EXPECT_EQ(vx::test::http_get(fields[1]), content);
  EXPECT_EQ(service.stored_files().size(), 1);

  // Nothing was written next to the program.
  EXPECT_EQ(QDir(path("bin")).entryList(QDir::Files | QDir::Hidden),
            QStringList({"vondrix-service", "vondrix-upload", "vondrix-uploader"}));

  // The file manager's entry starts the installed program.
  const QString kde = data + "/kio/servicemenus/vondrix-uploader.desktop";
  const std::optional<QStringList> verb = vx::test::exec_command(
      vx::test::read_desktop_file(kde)["Desktop Action upload"]["Exec"], "/x");
  ASSERT_TRUE(verb.has_value()) << kde.toStdString();
  EXPECT_EQ(*verb, QStringList({program(), "/x"}));
}

}  // namespace
