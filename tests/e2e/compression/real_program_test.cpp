// The real program in a process of its own, on a virtual X server of the
// test's own, with the real 7-Zip: a file too big to upload is handed to it
// on the command line, OK in the compression dialog is clicked with the
// mouse, and while 7-Zip writes its second volume (both volumes still under
// their temporary names) the pack is ended the ways a user ends it: a
// termination signal (a logout), Cancel, or the main window's close button. Afterwards the folder
// lists as it did before OK, files that only look like the archive's are kept, 7-Zip's whole
// process group is gone and the program ended cleanly. Killed there with 7-Zip (a crash, a
// power cut), the program's next start removes the temporary volumes it left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/files.h"
#include "support/program_binary.h"
#include "support/virtual_display.h"
#include "support/wait.h"

namespace {

// The dialog's title as the program sets it (English).
const QString kDialogTitle = QStringLiteral(" Default compression settings");

// Processes of the process group `group` that still run (a zombie nobody
// has reaped yet counts as gone).
QStringList group_members(pid_t group) {
  QStringList alive;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool numeric = false;
    entry.toInt(&numeric);
    if (!numeric) continue;
    const QByteArray stat = file_bytes("/proc/" + entry + "/stat");
    // pid (name) state ppid pgrp ...: the name may hold blanks, so count after ')'.
    const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (rest.size() > 2 && rest[0] != "Z" && rest[2].toInt() == group) alive << entry;
  }
  return alive;
}

enum class Ending { Signal, Cancel, CloseWindow };

class RealProgramPack : public ::testing::TestWithParam<Ending> {
 protected:
  void SetUp() override {
    const QString missing = vx::test::VirtualDisplay::missing_tools();
    if (!missing.isEmpty())
      GTEST_SKIP() << "needs " << missing.toStdString()
                   << " to show the real program's window (./dev test installs them)";
    QString seven_zip = QStandardPaths::findExecutable("7zz");
    if (seven_zip.isEmpty()) seven_zip = QStandardPaths::findExecutable("7z");
    ASSERT_FALSE(seven_zip.isEmpty()) << "7-Zip is missing (./dev deps installs 7zip)";
    ASSERT_TRUE(home.isValid());
    QString why;
    ASSERT_TRUE(display.start(&why)) << why.toStdString();

    // 7-Zip under its own name: a script that notes its process id and runs
    // the real one as its child, as a distribution's wrapper may.
    for (const char* dir : {"bin", "app", "runtime", "config", "data", "data files"})
      ASSERT_TRUE(QDir(home.path()).mkpath(dir));
    ASSERT_TRUE(QFile::setPermissions(home.filePath("runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString archiver = home.filePath("bin/" + QFileInfo(seven_zip).fileName());
    put_file(archiver, "#!/bin/sh\necho $$ > '" + pid_file().toUtf8() + "'\n'" +
                           seven_zip.toUtf8() + "' \"$@\"\n");
    ASSERT_TRUE(
        QFile::setPermissions(archiver, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Packing and splitting at 1 MB volumes at the strongest (slowest) level;
    // nothing goes to the network.
    put_file(home.filePath("app/settings.ini"),
             "[general]\r\nwinrar=" + archiver.toUtf8() +
                 "\r\nhistory=1\r\nautozip=1\r\nautozipat=1\r\nqueue=0\r\naupos=0\r\nupdate=0\r\n"
                 "[display]\r\nlanguage=english\r\nstayontop=0\r\n"
                 "[service]\r\nsite=127.0.0.1:9\r\n"
                 "[compressor]\r\ntype=2\r\nsplitsize=1\r\nweight=5\r\n");

    film = home.filePath("data files/film.avi");
    QByteArray bytes(6 * 1048576, Qt::Uninitialized);
    QRandomGenerator gen(5);
    for (char& b : bytes) b = char(gen.bounded(256));
    put_file(film, bytes);
    folder = home.filePath("data files");
    put_file(folder + "/film.7z.001.tmp.txt", "the user's own");
    put_file(folder + "/film (2).7z.txt", "notes");
    put_file(folder + "/film.7z.txt", "more notes");
  }

  void TearDown() override {
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(10000);
    }
    if (archiver_pid > 0) ::kill(-archiver_pid, SIGKILL);
  }

  QString pid_file() const { return home.filePath("archiver.pid"); }
  QStringList listing() const {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }

  // Starts the program with the film as its argument; the compression
  // dialog comes up with it. Without the film, the main window comes up.
  void start_program(bool with_film = true) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program looks for its archiver along PATH at the start: it finds ours.
    env.insert("PATH", home.filePath("bin") + ":" + env.value("PATH"));
    env.insert("DISPLAY", display.name());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("VONDRIX_HOME", home.filePath("app"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(program_binary(), with_film ? QStringList{film} : QStringList{});
    ASSERT_TRUE(program.waitForStarted(10000));
    if (!with_film) {
      ASSERT_TRUE(display.wait_for_window("Vondrix Uploader", 30000)) << "no main window";
      return;
    }
    const auto found = display.wait_for_window(kDialogTitle, 30000);
    ASSERT_TRUE(found) << "no compression dialog on the screen";
    dialog = *found;
  }

  // The dialog's buttons sit at its lower right corner, Cancel last: 8 px
  // margin, each at least 80 px wide, 4 px apart. A click 18 px above the
  // lower edge hits a button of any usual height.
  bool click_ok() const {
    return display.click(dialog.x + dialog.width - 8 - 80 - 4 - 40, dialog.y + dialog.height - 18);
  }
  bool click_cancel() const {
    return display.click(dialog.x + dialog.width - 8 - 40, dialog.y + dialog.height - 18);
  }

  QTemporaryDir home;
  vx::test::VirtualDisplay display;
  vx::test::ScreenWindow dialog;
  QProcess program;
  QString film, folder;
  pid_t archiver_pid = 0;
};

TEST_P(RealProgramPack, EndedWhile7ZipWritesItsSecondVolumeTheFolderListsAsBefore) {
  const QStringList before = listing();
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_TRUE(click_ok());
  ASSERT_TRUE(wait_for([&] { return QFile::exists(folder + "/film.7z.002.tmp"); }, 60000))
      << "OK did not start the pack, or 7-Zip wrote no second volume: "
      << listing().join(' ').toStdString();
  archiver_pid = pid_t(QString::fromLatin1(file_bytes(pid_file())).trimmed().toInt());
  ASSERT_GT(archiver_pid, 0);
  // Held where it is, so that the end comes while both volumes are
  // temporary files. (The script leads the group: the program started it in
  // a session of its own.)
  ASSERT_EQ(::kill(-archiver_pid, SIGSTOP), 0);
  ASSERT_FALSE(group_members(archiver_pid).isEmpty()) << "7-Zip ended before it could be held";
  const QStringList during = listing();
  ASSERT_TRUE(during.contains("film.7z.001.tmp")) << during.join(' ').toStdString();

  if (GetParam() == Ending::Cancel) {
    ASSERT_TRUE(click_cancel());
    EXPECT_TRUE(wait_for([&] { return group_members(archiver_pid).isEmpty(); }, 10000))
        << group_members(archiver_pid).join(' ').toStdString();
    EXPECT_TRUE(wait_for([&] { return listing() == before; }, 10000))
        << listing().join(' ').toStdString();
    pump_for(500);
    ASSERT_EQ(program.state(), QProcess::Running) << "Cancel ended the program";
  }
  if (GetParam() == Ending::CloseWindow) {
    // The main window's close button: the program ends as it does with no pack.
    const auto window = display.wait_for_window("Vondrix Uploader", 10000);
    ASSERT_TRUE(window) << "no main window on the screen";
    ASSERT_TRUE(display.request_close(*window));
  } else {
    ::kill(pid_t(program.processId()), SIGTERM);
  }
  ASSERT_TRUE(program.waitForFinished(20000)) << "still running at the end";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(listing(), before);
  EXPECT_TRUE(wait_for([&] { return group_members(archiver_pid).isEmpty(); }, 5000))
      << group_members(archiver_pid).join(' ').toStdString();
}

// Killed with 7-Zip while both volumes are temporary files: nothing can
// clean up then, so the next start does, and it removes only those files.
// A user's file with a temporary volume's name of another archive stays.
TEST_F(RealProgramPack, KilledWhile7ZipWritesTheNextStartRemovesItsTemporaryVolumes) {
  put_file(folder + "/holiday.7z.001.tmp", "the user's own");
  const QStringList before = listing();
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_TRUE(click_ok());
  ASSERT_TRUE(wait_for([&] { return QFile::exists(folder + "/film.7z.002.tmp"); }, 60000))
      << "OK did not start the pack, or 7-Zip wrote no second volume: "
      << listing().join(' ').toStdString();
  archiver_pid = pid_t(QString::fromLatin1(file_bytes(pid_file())).trimmed().toInt());
  ASSERT_GT(archiver_pid, 0);
  ASSERT_EQ(::kill(-archiver_pid, SIGSTOP), 0);
  ::kill(pid_t(program.processId()), SIGKILL);
  ::kill(-archiver_pid, SIGKILL);
  ASSERT_TRUE(program.waitForFinished(20000));
  ASSERT_TRUE(wait_for([&] { return group_members(archiver_pid).isEmpty(); }, 10000));
  ASSERT_TRUE(listing().contains("film.7z.001.tmp")) << listing().join(' ').toStdString();

  ASSERT_NO_FATAL_FAILURE(start_program(false));
  EXPECT_TRUE(wait_for([&] { return listing() == before; }, 20000))
      << listing().join(' ').toStdString();
  EXPECT_TRUE(QDir(home.filePath("app")).entryList({"~packing*"}, QDir::Files).isEmpty());
  ::kill(pid_t(program.processId()), SIGTERM);
  ASSERT_TRUE(program.waitForFinished(20000)) << "still running at the end";
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_EQ(listing(), before);
}

// The test's name for each ending.
std::string ending_name(const ::testing::TestParamInfo<Ending>& info) {
  switch (info.param) {
    case Ending::Signal:
      return "TerminationSignal";
    case Ending::Cancel:
      return "Cancel";
    case Ending::CloseWindow:
      return "ClosedWindow";
  }
  return "?";
}

INSTANTIATE_TEST_SUITE_P(Endings, RealProgramPack,
                         ::testing::Values(Ending::Signal, Ending::Cancel, Ending::CloseWindow),
                         ending_name);

}  // namespace
