#include "app/intake.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QTabWidget>
#include <QTemporaryDir>

#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "files/app_dir.h"
#include "settings/settings.h"
#include "support/local_service.h"
#include "support/wait.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/queue_model.h"

namespace {

class IntakeTest : public ::testing::Test {
 protected:
  // The reconnect interval, which also paces a failed server query's retry.
  static constexpr int kRetryMs = 300;

  void SetUp() override {
    app_dir.clear();
    ASSERT_TRUE(dir.isValid());
    app_dir = dir.path() + "/";
    settings.general.auto_upload = false;
    settings.general.autozip = false;
    settings.general.autozip_at = 100;
    apply_english_texts();
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    Dialogs::install(std::move(scripted));
    window = std::make_unique<MainWindow>(settings, kRetryMs);
    intake = std::make_unique<Intake>(window.get(), settings);
    intake->set_compressor_hand_off([this](const QString& path, const QString&, qint64 size) {
      handed_over << path;
      handed_sizes << size;
    });
  }
  void TearDown() override {
    intake.reset();
    window.reset();
    Dialogs::install(nullptr);
    QLocale::setDefault(QLocale::c());
  }

  // A sparse file of `size` bytes (no disk space used for the hole).
  QString make_file(const QString& name, qint64 size) {
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    if (size > 0) {
      EXPECT_TRUE(f.resize(size));
    }
    f.close();
    return path;
  }
  UploadQueue* queue() { return window->queue(); }
  // One intake as the program makes it: its refusals' box comes once the
  // intake is through.
  void take(const QString& arg) {
    intake->intake_path(arg);
    pump_for(30);
  }

  QTemporaryDir dir;
  ScriptedDialogs* dialogs = nullptr;
  Settings settings;  // the settings in force, handed to what the test builds
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<Intake> intake;
  QStringList handed_over;
  QList<qint64> handed_sizes;
};

TEST_F(IntakeTest, QueuesAFileWithItsCells) {
  QLocale::setDefault(QLocale(QLocale::English));
  const QString path = make_file("photo album.jpg", 1363149);  // 1331.2001953125 KB
  window->findChild<QTabWidget*>("pages")->setCurrentIndex(3);
  take(path);
  ASSERT_EQ(queue()->row_count(), 1);
  EXPECT_EQ(queue()->name(0), "photo album.jpg");
  EXPECT_EQ(queue()->path(0), path);
  EXPECT_EQ(window->queue_model()->cell(0, COL_SIZE_KB), "1331.200195312500000000");
  EXPECT_EQ(window->queue_model()->cell(0, COL_SIZE), "1.3 MB");
  EXPECT_EQ(queue()->progress(0), 0);
  EXPECT_DOUBLE_EQ(window->run()->queue_total_kb(), 1363149 / 1024.0);
  EXPECT_EQ(window->findChild<QTabWidget*>("pages")->currentIndex(), 0);
  EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(IntakeTest, SizeCellsUseTheUsersDecimalComma) {
  QLocale::setDefault(QLocale(QLocale::German));
  take(make_file("a.bin", 1363149));
  EXPECT_EQ(window->queue_model()->cell(0, COL_SIZE), "1,3 MB");
  EXPECT_EQ(window->queue_model()->cell(0, COL_SIZE_KB), "1331,200195312500000000");
}

struct SizeCase {
  const char* name;
  qint64 size;
  bool autozip;
  int threshold_mb;
  bool archiver;
  bool queued;
  bool handed_over;
  const char* message;  // first box shown, "" for none
};

class IntakeSizes : public IntakeTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(IntakeSizes, DecidesByTheSizeAndTheArchiveList) {
  const SizeCase& c = GetParam();
  settings.general.autozip = c.autozip;
  settings.general.autozip_at = c.threshold_mb;
  if (c.archiver) settings.general.archiver = make_file("archiver", 10);
  const QString path = make_file(c.name, c.size);
  take(path);
  EXPECT_EQ(queue()->row_count(), c.queued ? 1 : 0);
  EXPECT_EQ(handed_over.size(), c.handed_over ? 1 : 0);
  if (QString(c.message).isEmpty()) {
    EXPECT_TRUE(dialogs->asked.empty());
  } else {
    ASSERT_FALSE(dialogs->asked.empty());
    // a question as it is; a refusal under the file's name, first in its
    // box (no archiver may follow)
    const QString& text = dialogs->asked.front().text;
    EXPECT_TRUE(text == c.message || text.startsWith(path + "\n" + c.message))
        << text.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntakeSizes,
    ::testing::Values(
        // exactly 100 MB is queued, one byte more is too big
        SizeCase{"exact.bin", 104857600, false, 100, false, true, false, ""},
        SizeCase{"over.bin", 104857601, false, 100, false, false, false,
                 "The selected files are too big.\nYou disabled Auto-Zip to compress and upload "
                 "files automatically.\nCheck your settings."},
        SizeCase{"over.bin", 104857601, true, 100, true, false, true, ""},
        SizeCase{"over.bin", 104857601, true, 100, false, false, false,
                 "The application for archiving files could not be found. Process aborted."},
        SizeCase{"empty.bin", 0, false, 100, false, false, false, "FiLE TOO SMALL (< 1 byte)"},
        SizeCase{"big.zip", 150LL * 1048576, true, 50, true, false, false,
                 "The selected file is too big and already compressed."},
        // an archive of exactly the limit is only above the threshold: asked (and
        // the scripted Yes queues it), not refused
        SizeCase{"exact.zip", 104857600, true, 50, true, true, false,
                 "Some files are bigger than your adjusted limit.\nShall these files be uploaded "
                 "though?"},
        SizeCase{"exact.7z.002", 104857600, true, 50, true, true, false,
                 "Some files are bigger than your adjusted limit.\nShall these files be uploaded "
                 "though?"},
        // an upper-case extension is not on the archive list
        SizeCase{"big.ZIP", 150LL * 1048576, true, 50, true, false, true, ""},
        // above the threshold, under the hard limit, not an archive: packed
        SizeCase{"mid.bin", 60LL * 1048576, true, 50, true, false, true, ""}));

TEST_F(IntakeTest, AnArchiveOverTheThresholdAsksAndYesQueuesIt) {
  settings.general.autozip = true;
  settings.general.autozip_at = 50;
  settings.general.archiver = make_file("archiver", 10);
  const QString zip = make_file("mid.zip", 60LL * 1048576);
  dialogs->answers = {Dialogs::No};
  take(zip);
  EXPECT_EQ(queue()->row_count(), 0);
  EXPECT_FALSE(intake->skips_autozip_once());
  dialogs->answers = {Dialogs::Yes};
  take(zip);
  ASSERT_EQ(queue()->row_count(), 1);
  EXPECT_EQ(dialogs->asked.back().caption, "Not too big for Vondrix ..");
  EXPECT_EQ(dialogs->asked.back().buttons, Dialogs::Buttons::YesNo);
  EXPECT_FALSE(intake->skips_autozip_once());  // cleared again when the file was queued
}

TEST_F(IntakeTest, AMissingArchiverSwitchesAutoArchiveOffWithoutSaving) {
  settings.general.autozip = true;
  settings.general.archiver = dir.path() + "/gone/archiver";
  auto* box = window->findChild<QCheckBox*>("autozip_check");
  ASSERT_NE(box, nullptr);
  box->setChecked(true);
  take(make_file("big.bin", 104857601));
  EXPECT_EQ(settings.general.autozip.text(), "0");
  EXPECT_TRUE(settings.general.archiver.isEmpty());
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(QFile::exists(app_dir + "settings.ini"));  // held in memory only
}

// Options count only at the start of the argument, in lower case; a file
// whose name holds an option word is a file like any other.
TEST_F(IntakeTest, OptionsOnlyAtTheStartAndEverythingElseIsAPath) {
  auto* quit = window->findChild<QAction*>("quit_after_upload_action");
  const struct {
    QString arg;
    bool queued;
    int quit_after;
    const char* links;
  } cases[] = {
      {"-links:/tmp/out.txt", false, 0, "/tmp/out.txt"},
      {"-LINKS:/tmp/out.txt", false, 0, ""},  // upper case: a path naming nothing
      {make_file("tax-quittance.pdf", 10), true, 0, ""},
      {make_file("a-quit.txt", 10), true, 0, ""},
      {make_file("my-links:2024.txt", 10), true, 0, ""},
      {make_file("links:notes.txt", 10), true, 0, ""},
      {"-quit", false, 1, ""},
      {"-QUIT", false, 0, ""},
      {"-quit ", false, 0, ""},
      {"x -quit", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg.toStdString());
    queue()->clear();
    window->run()->set_links_file({});
    window->run()->set_quit_after_upload(false);
    quit->setChecked(false);
    take(c.arg);
    EXPECT_EQ(queue()->row_count(), c.queued ? 1 : 0);
    if (c.queued) {
      EXPECT_EQ(queue()->path(0), c.arg);
    }
    EXPECT_EQ(window->run()->quit_after_upload(), c.quit_after == 1);
    EXPECT_EQ(quit->isChecked(), c.quit_after == 1);
    EXPECT_EQ(window->run()->links_file(), QString(c.links));
  }
  // "-quit" given twice leaves the choice off.
  take("-quit");
  take("-quit");
  EXPECT_FALSE(window->run()->quit_after_upload());
}

TEST_F(IntakeTest, DuplicatesAreSkippedByExactSpelling) {
  const QString path = make_file("same.txt", 10);
  take(path);
  take(path);
  EXPECT_EQ(queue()->row_count(), 1);
  // another spelling of the same file is another key
  take(dir.path() + "/./same.txt");
  EXPECT_EQ(queue()->row_count(), 2);
  EXPECT_TRUE(dialogs->asked.empty());
}

TEST_F(IntakeTest, AFolderOffersItsFilesButNotItsSubFolders) {
  QDir(dir.path()).mkpath("folder/sub");
  make_file("folder/one.txt", 5);
  make_file("folder/two.txt", 0);
  make_file("folder/sub/deep.txt", 5);
  take(dir.path() + "/folder");
  ASSERT_EQ(queue()->row_count(), 1);
  EXPECT_EQ(queue()->name(0), "one.txt");
  // the empty file went through the full checks too
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked[0].text, dir.path() + "/folder/two.txt\nFiLE TOO SMALL (< 1 byte)");
}

TEST_F(IntakeTest, AnUnreadableFileThrowsAndQueuesNothing) {
  const QString path = make_file("locked.txt", 10);
  QFile::setPermissions(path, QFileDevice::Permissions());
  QFile probe(path);
  if (probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with rights that read anything";
  EXPECT_THROW(intake->intake_path(path), std::runtime_error);
  EXPECT_EQ(queue()->row_count(), 0);
}

TEST_F(IntakeTest, AutomaticStartWaitsForTheServerNumber) {
  settings.general.auto_upload = true;
  take(make_file("a.txt", 10));
  EXPECT_TRUE(window->run()->book().auto_start_pending);
  EXPECT_FALSE(
      window->run()->book().uploading);  // no server number yet: the server reply starts the run
  take(make_file("b.txt", 10));
  EXPECT_FALSE(window->run()->book().uploading);
}

// The service is down when the program starts: files handed over later
// wait for a server number that no query fetches, unless the failed query
// is tried again.
TEST_F(IntakeTest, AutomaticStartRetriesAFailedServerQuery) {
  vx::test::LocalService service;
  ASSERT_TRUE(service.start());
  vx::test::point_program_at(settings, service);
  settings.general.auto_upload = true;
  settings.general.check_update = false;
  service.fault("info", "status", "status=503", 2);  // the first query and the first retry
  window->apply_settings();
  ASSERT_TRUE(wait_for([&] { return service.requests().size() == 1; }));
  pump_for(100);  // the failed reply is applied
  take(make_file("a.txt", 10));
  EXPECT_TRUE(window->run()->book().auto_start_pending);
  EXPECT_FALSE(window->run()->book().uploading);
  ASSERT_TRUE(wait_for([&] { return window->panel(Panel::Status) == msg(Msg::Reconnecting); }));
  ASSERT_TRUE(wait_for([&] { return window->panel(Panel::Status) == msg(Msg::AllUploaded); }));
  int infos = 0, uploads = 0;
  for (const auto& r : service.requests()) {
    const QString path = r.toObject().value("call").toString();
    infos += path == "info";
    uploads += path == "upload";
  }
  EXPECT_EQ(uploads, 1);
  EXPECT_GE(infos, 4);  // start-up, two retries, the worker's own
}

// One path a line in the saved queue: a name with a line break would come
// back as two names that do not exist, so it is refused where it arrives.
TEST_F(IntakeTest, ANameWithALineBreakIsRefusedWithItsName) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {{"two\nlines.txt", "two\u240alines.txt"},
               {"carriage\rreturn.txt", "carriage\u240dreturn.txt"},
               {"both\r\n.txt", "both\u240d\u240a.txt"}};
  for (const Case& c : cases) {
    dialogs->asked.clear();
    take(make_file(QString::fromUtf8(c.name), 10));
    EXPECT_EQ(queue()->row_count(), 0) << c.name;
    ASSERT_EQ(dialogs->asked.size(), 1u) << c.name;
    EXPECT_EQ(dialogs->asked[0].text,
              msg(Msg::NameLineBreak).arg(dir.path() + "/" + QString::fromUtf8(c.shown)));
    EXPECT_EQ(dialogs->asked[0].caption, "Upload aborted!");
  }
  // Inside a folder: the others are queued, the odd one is named.
  QDir(dir.path()).mkpath("folder");
  make_file("folder/plain.txt", 5);
  make_file("folder/odd\nname.txt", 5);
  dialogs->asked.clear();
  take(dir.path() + "/folder");
  ASSERT_EQ(queue()->row_count(), 1);
  EXPECT_EQ(queue()->name(0), "plain.txt");
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_TRUE(dialogs->asked[0].text.endsWith("/folder/odd\u240aname.txt"));
}

// A name with a NUL (a damaged saved queue) reads, to the system, as the
// name before the NUL: it is refused by its name, never taken for that file
// or entered as that folder.
TEST_F(IntakeTest, ANameWithANulIsRefusedWithItsName) {
  const QString file = make_file("file.txt", 10);
  QDir(dir.path()).mkpath("folder");
  make_file("folder/inside.txt", 5);
  const QString folder = dir.path() + "/folder";
  struct Case {
    QString path, shown;
  } cases[] = {{file + QString(QChar(0)) + ".txt", file + "\u2400.txt"},
               {folder + "/" + QString(3, QChar(0)), folder + "/\u2400\u2400\u2400"},
               {folder + QString(QChar(0)), folder + "\u2400"},
               {dir.path() + "/none" + QString(QChar(0)), dir.path() + "/none\u2400"}};
  for (const Case& c : cases) {
    dialogs->asked.clear();
    take(c.path);
    EXPECT_EQ(queue()->row_count(), 0) << c.shown.toStdString();
    ASSERT_EQ(dialogs->asked.size(), 1u) << c.shown.toStdString();
    EXPECT_EQ(dialogs->asked[0].text, msg(Msg::NameNul).arg(c.shown));
  }
}

// The refusals of one batch wait until the batch is through and then come
// in one box that names each refused file: nothing holds the files after
// them up, and a caller's answer (a second copy's) goes out first.
TEST_F(IntakeTest, TheRefusalsOfOneBatchComeInOneBoxAfterItsFilesAreQueued) {
  QDir(dir.path()).mkpath("folder");
  make_file("folder/a.txt", 5);
  const QString empty = make_file("folder/empty.txt", 0);
  make_file("folder/odd\nname.txt", 5);
  make_file("folder/b.txt", 5);
  int rows_when_shown = -1;
  dialogs->while_open = [&](const ScriptedDialogs::Asked&) {
    rows_when_shown = queue()->row_count();
  };
  intake->intake_path(dir.path() + "/folder");
  EXPECT_TRUE(dialogs->asked.empty());
  EXPECT_EQ(queue()->row_count(), 2);
  pump_for(30);
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(rows_when_shown, 2);
  EXPECT_EQ(dialogs->asked[0].caption, "Upload aborted!");
  const QStringList parts = dialogs->asked[0].text.split("\n\n");
  EXPECT_EQ(parts.size(), 2);
  EXPECT_TRUE(parts.contains(empty + "\n" + msg(Msg::FileTooSmall)))
      << parts.join('|').toStdString();
  EXPECT_TRUE(
      parts.contains(msg(Msg::NameLineBreak).arg(dir.path() + "/folder/odd\u240aname.txt")));

  // The "Add" dialog's whole choice is one batch too.
  const QString empty2 = make_file("empty2.txt", 0);
  window->set_intake([this](const QString& path) { intake->intake_path(path); });
  dialogs->asked.clear();
  dialogs->open_names = {{empty, make_file("c.txt", 5), empty2}};
  window->add_files();
  pump_for(30);
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked[0].text, (QStringList{empty + "\n" + msg(Msg::FileTooSmall),
                                                 empty2 + "\n" + msg(Msg::FileTooSmall)})
                                        .join("\n\n"));
  EXPECT_EQ(queue()->row_count(), 3);

  // A box lists the first refusals and counts the rest.
  QDir(dir.path()).mkpath("many");
  for (int i = 0; i < Intake::kRefusalsShown + 5; ++i) make_file(QString("many/%1").arg(i), 0);
  dialogs->asked.clear();
  take(dir.path() + "/many");
  ASSERT_EQ(dialogs->asked.size(), 1u);
  const QStringList listed = dialogs->asked[0].text.split("\n\n");
  ASSERT_EQ(listed.size(), Intake::kRefusalsShown + 1);
  EXPECT_EQ(listed.back(), msg(Msg::MoreRefusals).arg(5));
}

// A choice of many files in the "Add" dialog goes in whole, in order, a
// batch of rows at a time rather than one row (and one pause) per file.
TEST_F(IntakeTest, AChoiceOfManyFilesInTheAddDialogGoesInTogether) {
  constexpr int kFiles = 400;
  QStringList chosen;
  for (int i = 0; i < kFiles; ++i) chosen << make_file(QString("add-%1.txt").arg(i), 5);
  window->set_intake([this](const QString& path) { intake->intake_path(path); });
  window->set_intake_batch([this](const std::function<void()>& work) { intake->batch(work); });
  int inserts = 0;
  QObject::connect(queue(), &UploadQueue::rows_inserted, [&] { ++inserts; });
  dialogs->open_names = {chosen};
  window->add_files();
  pump_for(30);
  QStringList queued;
  for (int r = 0; r < queue()->row_count(); ++r) queued << queue()->path(r);
  EXPECT_EQ(queued, chosen);
  EXPECT_LE(inserts, kFiles / 5);
  EXPECT_TRUE(dialogs->asked.empty());
}

// A box waiting for an answer does not hold the run up: the server number
// that starts a waiting automatic upload is applied under it.
TEST_F(IntakeTest, TheServerReplyStartsTheRunWhileABoxWaits) {
  vx::test::LocalService service;
  ASSERT_TRUE(service.start());
  vx::test::point_program_at(settings, service);
  settings.general.auto_upload = true;
  settings.general.check_update = false;
  take(make_file("a.txt", 10));
  ASSERT_TRUE(window->run()->book().auto_start_pending);
  bool uploaded_under_the_box = false;
  dialogs->while_open = [&](const ScriptedDialogs::Asked&) {
    uploaded_under_the_box =
        wait_for([&] { return window->panel(Panel::Status) == msg(Msg::AllUploaded); }, 15000);
  };
  window->query_server_information();
  Dialogs::get().message("a box the user reads", "", Dialogs::Icon::Information);
  EXPECT_TRUE(uploaded_under_the_box);
  pump_for(100);  // the update offer that waited for the box (off here)
}

// A name made on an old Latin-1 disk: its byte 0xE9 is no UTF-8, and reaches
// the program as U+FFFD, under which no file exists.
TEST_F(IntakeTest, ANameThatIsNotTextIsRefusedWithAMessage) {
  QDir(dir.path()).mkpath("old");
  const QByteArray raw = QFile::encodeName(dir.path()) + "/old/caf\xe9.txt";
  const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "data", 4), 4);
  ::close(fd);
  const QString lossy = dir.path() + "/old/caf\ufffd.txt";
  ASSERT_EQ(QString::fromLocal8Bit(raw), lossy);

  // From a drop, the "Add" dialog or an argument, and from a folder listing.
  for (const QString& arg : {lossy, dir.path() + "/old"}) {
    dialogs->asked.clear();
    take(arg);
    EXPECT_EQ(queue()->row_count(), 0);
    ASSERT_EQ(dialogs->asked.size(), 1u) << arg.toStdString();
    EXPECT_EQ(dialogs->asked[0].text, msg(Msg::NameNotText).arg(lossy));
  }
  // A name that really holds U+FFFD is text and is queued; in the folder
  // beside the other it does not stand in for it.
  dialogs->asked.clear();
  take(make_file("old/caf\ufffd.txt", 4));
  EXPECT_EQ(queue()->row_count(), 1);
  EXPECT_TRUE(dialogs->asked.empty());
  take(dir.path() + "/old");
  EXPECT_EQ(queue()->row_count(), 1);
  ASSERT_EQ(dialogs->asked.size(), 1u);
  EXPECT_EQ(dialogs->asked[0].text, msg(Msg::NameNotText).arg(lossy));
  ::unlink(raw.constData());  // out of reach of the temporary folder's clean-up
}

TEST_F(IntakeTest, NothingHappensForAPathThatNamesNothing) {
  take(dir.path() + "/missing.txt");
  take("");
  EXPECT_EQ(queue()->row_count(), 0);
  EXPECT_TRUE(dialogs->asked.empty());
}

}  // namespace
