// The whole road of a file too big to upload as it is, with the real 7-Zip
// and the local reference service: the intake hands it over, the dialog is
// shown, OK packs it into volumes, the volumes are queued in order and
// uploaded, their links reach the history, and what comes back down unpacks
// to the original bytes.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/program_window.h"
#include "app/single_instance.h"
#include "archive/pack_queue.h"
#include "archive/pack_run.h"
#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "files/app_dir.h"
#include "settings/ini_file.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "support/files.h"
#include "support/local_service.h"
#include "support/print_qt.h"
#include "support/program_binary.h"
#include "support/wait.h"
#include "text/language.h"
#include "ui/compression_dialog.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

// A second copy of the program, started to hand `path` over to the copy
// listening in `runtime`.
void start_second_copy(QProcess& second, const QString& runtime, const QString& path) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", runtime);
  second.setProcessEnvironment(env);
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  second.start(program_binary(), {path});
}

QByteArray random_bytes(qsizetype size, quint32 seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator gen(seed);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char(gen.bounded(256));
  return bytes;
}

class CompressionRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_path = qgetenv("PATH");
    ASSERT_TRUE(home.isValid());
    seven_zip = QStandardPaths::findExecutable("7zz");
    ASSERT_FALSE(seven_zip.isEmpty()) << "7zz is missing (./dev deps installs 7zip)";
    ASSERT_TRUE(service.start());
    // The archiver search finds 7-Zip and nothing else.
    QDir(home.path()).mkpath("bin");
    ASSERT_TRUE(QFile::link(seven_zip, home.filePath("bin/7zz")));
    qputenv("PATH", home.filePath("bin").toUtf8());
    qputenv("VONDRIX_HOME", home.filePath("app").toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    app_dir.clear();
    QDir(home.path()).mkpath("app");
    const QByteArray port = QByteArray::number(service.port());
    QFile ini(home.filePath("app/settings.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[general]\r\nwinrar=" + home.filePath("bin/7zz").toUtf8() +
              "\r\nhistory=1\r\nautozip=1\r\nautozipat=1\r\nqueue=0\r\naupos=0\r\nupdate=0\r\n"
              "[upload]\r\nfileontop=0\r\n"
              "[display]\r\nlanguage=english\r\nstayontop=0\r\n"
              "[service]\r\nsite=127.0.0.1:" +
              port + "\r\ndownload=127.0.0.1:" + port +
              "\r\nuploadhost=up{server}{carrier}.localhost:" + port +
              "\r\n[compressor]\r\ntype=2\r\nsplitsize=1\r\nweight=1\r\n");
    ini.close();

    auto boxes = std::make_unique<ScriptedDialogs>();
    scripted = boxes.get();
    Dialogs::install(std::move(boxes));
    program = std::make_unique<ProgramWindow>(300);
    window = &program->window;
    intake = &program->intake;
    dialog = &program->compression;
    program->load_and_apply_settings();  // as at program start
    ASSERT_EQ(program->settings.general.archiver, home.filePath("bin/7zz"));
    // With automatic upload and the update check off no server query is made.
    window->run()->set_upload_server("1");
  }
  void TearDown() override {
    program.reset();
    Dialogs::install(nullptr);
    qputenv("PATH", saved_path);
    qunsetenv("VONDRIX_HOME");
  }

  // `size` random bytes (3 MB by default) as data files/film.avi, handed to
  // the intake; the dialog comes up with it.
  QString hand_in_big_file(qsizetype size = 3000000, quint32 seed = 2024) {
    original = random_bytes(size, seed);
    QDir(home.path()).mkpath("data files");
    const QString film = home.filePath("data files/film.avi");
    put_file(film, original);
    intake->intake_path(film);
    return film;
  }

  // The file names of the upload queue's rows, in order.
  QStringList queued_names() const {
    UploadQueue* q = window->queue();
    QStringList names;
    for (int r = 0; r < q->row_count(); ++r) names << q->name(r);
    return names;
  }

  // history.dat's lines.
  QStringList history_lines() const {
    return QString::fromUtf8(file_bytes(home.filePath("app/history.dat")))
        .split("\r\n", Qt::SkipEmptyParts);
  }

  // Packs with OK, uploads the queue, and downloads every volume into `into`.
  QStringList pack_upload_download(const QString& into) {
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(dialog->ok_button, Qt::LeftButton);
    EXPECT_TRUE(wait_for([&] { return !dialog->isVisible(); }, 60000));
    const QStringList queued = queued_names();
    window->run()->start_upload_run();
    EXPECT_TRUE(wait_for([&] { return !window->run()->book().uploading; }, 60000));
    EXPECT_EQ(window->panel(Panel::Status), "All files uploaded.");
    QDir().mkpath(into);
    for (int i = 0; i < queued.size(); ++i) {
      const QString link =
          window->run()->book().links.value(4 * i + 1).mid(QString("DownloadLink: ").size());
      QFile out(into + "/" + queued[i]);
      EXPECT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(vx::test::http_get(link));
    }
    return queued;
  }

  // Extracts `archive` into `into` with the real 7-Zip; its exit code.
  int extract(const QString& archive, const QString& into, const QString& password) {
    QProcess p;
    p.start(seven_zip, {"x", "-y", "-p" + password, "-o" + into, archive});
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return -1;
    return p.exitCode();
  }
  QByteArray extracted(const QString& folder) {
    QFile f(folder + "/film.avi");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // [compressor] password as stored in settings.ini.
  QString stored_password() {
    IniFile ini;
    ini.load(home.filePath("app/settings.ini"));
    return ini.read_string("compressor", "password", "<none>");
  }

  QTemporaryDir home;
  vx::test::LocalService service;
  QString seven_zip;
  QByteArray saved_path;
  QByteArray original;
  std::unique_ptr<ProgramWindow> program;
  MainWindow* window = nullptr;
  Intake* intake = nullptr;
  CompressionDialog* dialog = nullptr;
  ScriptedDialogs* scripted = nullptr;
};

TEST_F(CompressionRoad, ABigFileGoesUpInVolumesAndComesBackWhole) {
  hand_in_big_file();
  EXPECT_EQ(dialog->archive_type_label->text(), ".7z");
  const QString down = home.filePath("down");
  const QStringList queued = pack_upload_download(down);
  EXPECT_EQ(queued, QStringList({"film.7z.001", "film.7z.002", "film.7z.003"}));
  EXPECT_EQ(dialog->rows()->cell(0, PACK_STATUS), "Splitting done");

  ASSERT_EQ(extract(down + "/film.7z.001", home.filePath("out"), ""), 0);
  EXPECT_EQ(sha256_hex(extracted(home.filePath("out"))), sha256_hex(original));

  // The links are in the history, one line per volume.
  const QStringList lines = history_lines();
  ASSERT_EQ(lines.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(lines[i].startsWith(queued[i] + "|http://"));
}

TEST_F(CompressionRoad, WithAPasswordTheVolumesOpenOnlyWithIt) {
  hand_in_big_file();
  dialog->archive_password_edit->setText("open sesame");
  const QString down = home.filePath("down");
  const QStringList queued = pack_upload_download(down);
  ASSERT_EQ(queued.size(), 3);
  EXPECT_NE(stored_password(), "<none>");
  EXPECT_FALSE(stored_password().contains("sesame"));

  EXPECT_NE(extract(down + "/film.7z.001", home.filePath("wrong"), "open sesam"), 0);
  EXPECT_TRUE(extracted(home.filePath("wrong")) != original);
  EXPECT_NE(extract(down + "/film.7z.001", home.filePath("none"), ""), 0);
  ASSERT_EQ(extract(down + "/film.7z.001", home.filePath("right"), "open sesame"), 0);
  EXPECT_EQ(sha256_hex(extracted(home.filePath("right"))), sha256_hex(original));
}

// A second copy hands over another file too big to upload while 7-Zip packs
// the first: it gets its answer at once, and the file is packed in the same
// run, after the first. Nothing is lost when the dialog closes at the run's
// end, and nothing is packed or sent twice.
TEST_F(CompressionRoad, AFileHandedOverWhileTheArchiverPacksIsPackedInTheSameRun) {
  // 7-Zip waits at its start until the test lets it go.
  const QString started = home.filePath("archiver started"), go = home.filePath("go on");
  ASSERT_TRUE(QFile::remove(home.filePath("bin/7zz")));
  put_file(home.filePath("bin/7zz"), "#!/bin/sh\n: > '" + started.toUtf8() + "'\nwhile [ ! -e '" +
                                         go.toUtf8() + "' ]; do sleep 0.05; done\nexec '" +
                                         seven_zip.toUtf8() + "' \"$@\"\n");
  ASSERT_TRUE(QFile::setPermissions(home.filePath("bin/7zz"),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QTemporaryDir runtime;
  SingleInstance guard(runtime.path());
  ASSERT_TRUE(guard.acquire());
  ASSERT_TRUE(program->take_hand_overs(guard));

  hand_in_big_file();
  QTest::mouseClick(dialog->ok_button, Qt::LeftButton);
  ASSERT_TRUE(wait_for([&] { return QFile::exists(started); }, 30000));

  const QString clip = home.filePath("data files/clip.avi");
  put_file(clip, random_bytes(1500000, 7));
  QProcess second;
  start_second_copy(second, runtime.path(), clip);
  ASSERT_TRUE(wait_for([&] { return second.state() == QProcess::NotRunning; }, 30000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  // The answer came while the first file is still being packed.
  EXPECT_TRUE(dialog->run()->running());
  ASSERT_EQ(dialog->rows()->row_count(), 2);

  put_file(go, "");
  ASSERT_TRUE(wait_for([&] { return !dialog->isVisible(); }, 60000));
  EXPECT_EQ(dialog->rows()->cell(0, PACK_STATUS), "Splitting done");
  EXPECT_EQ(dialog->rows()->cell(1, PACK_STATUS), "Splitting done");
  const QStringList queued = queued_names();
  EXPECT_EQ(queued, QStringList({"film.7z.001", "film.7z.002", "film.7z.003", "clip.7z.001",
                                 "clip.7z.002"}));

  window->run()->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return !window->run()->book().uploading; }, 60000));
  QStringList sent;
  for (const QString& line : history_lines()) sent << line.section('|', 0, 0);
  EXPECT_EQ(sent, queued);
}

// The volumes a run has just made go to the queue as one set, without the
// threshold question per volume: here every full volume is exactly as big as
// the largest file the service takes (a small limit keeps the files small),
// and all of them are queued, sent, and the run ends "All files uploaded.".
TEST_F(CompressionRoad, VolumesOfExactlyTheLimitGoUpAsOneSetWithoutAQuestion) {
  const qint64 limit = 2 * 1048576;
  program.reset();
  program = std::make_unique<ProgramWindow>(300, limit);
  window = &program->window;
  intake = &program->intake;
  dialog = &program->compression;
  program->load_and_apply_settings();
  window->run()->set_upload_server("1");

  // 5 MB in volumes of 2 MB: two volumes of exactly the limit, both above
  // the 1 MB threshold.
  hand_in_big_file(5000000, 11);
  dialog->split_size_edit->setText("2");
  const QString down = home.filePath("down");
  const QStringList queued = pack_upload_download(down);
  EXPECT_EQ(queued, QStringList({"film.7z.001", "film.7z.002", "film.7z.003"}));
  EXPECT_EQ(QFileInfo(home.filePath("data files/film.7z.001")).size(), limit);
  EXPECT_EQ(QFileInfo(home.filePath("data files/film.7z.002")).size(), limit);
  EXPECT_TRUE(scripted->asked.empty()) << scripted->asked[0].text.toStdString();
  EXPECT_EQ(dialog->rows()->cell(0, PACK_STATUS), "Splitting done");
  ASSERT_EQ(extract(down + "/film.7z.001", home.filePath("out"), ""), 0);
  EXPECT_EQ(sha256_hex(extracted(home.filePath("out"))), sha256_hex(original));
}

// An archiver that fails: the dialog stays with the row's status, one box
// names the file and the archiver's reason, and the upload run of the other
// files ends naming the file instead of "All files uploaded.".
TEST_F(CompressionRoad, AFileThatCouldNotBePackedIsNamedAtTheRunsEnd) {
  ASSERT_TRUE(QFile::remove(home.filePath("bin/7zz")));
  put_file(home.filePath("bin/7zz"), "#!/bin/sh\necho 'E_FAIL: no space left' >&2\nexit 2\n");
  ASSERT_TRUE(QFile::setPermissions(home.filePath("bin/7zz"),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QString note = home.filePath("note.txt");
  put_file(note, "a few words");
  intake->intake_path(note);
  hand_in_big_file();
  QTest::mouseClick(dialog->ok_button, Qt::LeftButton);
  ASSERT_TRUE(wait_for([&] { return !dialog->run()->running(); }, 30000));
  pump_for(100);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->rows()->cell(0, PACK_STATUS), "Splitting failed!");
  ASSERT_EQ(scripted->asked.size(), 1u);
  EXPECT_EQ(scripted->asked[0].text,
            "\"film.avi\" could not be packed, so nothing of it is uploaded.\n"
            "The archiver ended with exit code 2.\nE_FAIL: no space left");
  EXPECT_EQ(queued_names(), QStringList({"note.txt"}));

  window->run()->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return !window->run()->book().uploading; }, 60000));
  EXPECT_EQ(window->panel(Panel::Status), "Uploaded, except: film.avi");
}

// Cancel, or the program's end (a close or a termination signal ends it the
// same way), while 7-Zip writes its volumes under temporary names: the
// archiver's files go, the folder lists as it did before OK, and files that
// merely look like the archive's stay.
class CompressionRoadEnd : public CompressionRoad, public ::testing::WithParamInterface<bool> {};

TEST_P(CompressionRoadEnd, MidPackTheFolderListsAsBefore) {
  const bool cancel = GetParam();
  // 7-Zip, with its process id where the test can stop it mid-pack.
  const QString pid_file = home.filePath("archiver.pid");
  ASSERT_TRUE(QFile::remove(home.filePath("bin/7zz")));
  put_file(home.filePath("bin/7zz"), "#!/bin/sh\necho $$ > '" + pid_file.toUtf8() + "'\nexec '" +
                                         seven_zip.toUtf8() + "' \"$@\"\n");
  ASSERT_TRUE(QFile::setPermissions(home.filePath("bin/7zz"),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QString film = hand_in_big_file(6 * 1048576, 5);
  const QString folder = QFileInfo(film).absolutePath();
  put_file(folder + "/film.7z.001.tmp.txt", "the user's own");
  put_file(folder + "/film (2).7z.txt", "notes");
  const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);

  dialog->level_slider->setValue(5);  // the strongest level: the slowest
  QTest::mouseClick(dialog->ok_button, Qt::LeftButton);
  // Stopped while the second volume is written: the first is still a
  // temporary file too.
  ASSERT_TRUE(wait_for([&] { return QFile::exists(folder + "/film.7z.002.tmp"); }, 60000));
  const pid_t pid = pid_t(QString::fromLatin1(file_bytes(pid_file)).trimmed().toInt());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(dialog->run()->running()) << "7-Zip ended before the test could stop it";
  const QStringList during = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  EXPECT_TRUE(during.contains("film.7z.001.tmp")) << during.join(' ').toStdString();

  if (cancel) {
    QTest::mouseClick(dialog->cancel_button, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
  } else {
    window->close_without_question();
    program.reset();
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
  // The archiver is gone (a zombie nobody reaped counts as gone).
  const auto gone = [&] {
    const QByteArray stat = file_bytes(QString("/proc/%1/stat").arg(pid));
    return stat == "<unreadable>" || stat.contains(") Z ");
  };
  EXPECT_TRUE(wait_for(gone, 5000));
  if (cancel) {
    EXPECT_EQ(queued_names(), QStringList());
  }
}

INSTANTIATE_TEST_SUITE_P(CancelOrEnd, CompressionRoadEnd, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cancel" : "ProgramEnd"; });

}  // namespace
