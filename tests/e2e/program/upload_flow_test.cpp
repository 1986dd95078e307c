// The whole program in one process against the local reference service: the
// intake queues real files, the window runs the upload, and the links reach
// the links box, history.dat and the History page.
#include <gtest/gtest.h>

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "app/intake.h"
#include "engine/queue_saver.h"
#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "program_fixture.h"
#include "settings/settings.h"
#include "support/files.h"
#include "support/local_service.h"
#include "support/wait.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/history_page.h"
#include "ui/line_box.h"
#include "ui/main_window.h"

namespace {

class UploadFlow : public ProgramAtService {
 protected:
  void configure() override {
    upload_server = "1";
    settings.general.history = true;
    settings.general.save_queue = true;
  }
};

TEST_F(UploadFlow, FilesGoUpAndTheirLinksReachEveryPlace) {
  QByteArray first(300000, Qt::Uninitialized), second(1024 * 70, Qt::Uninitialized);
  for (int i = 0; i < first.size(); ++i) first[i] = char((i * 7 + 3) & 0xff);
  for (int i = 0; i < second.size(); ++i) second[i] = char((i * 13) & 0xff);
  const QString a = make_file("first file.bin", first);
  const QString b = make_file("second.bin", second);
  window->run()->set_links_file(home.path() + "/links.txt");

  intake->intake_path(a);
  intake->intake_path(b);
  ASSERT_EQ(window->queue()->row_count(), 2);
  window->run()->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return !window->run()->book().uploading; }))
      << window->panel(Panel::Status).toStdString();

  EXPECT_EQ(window->panel(Panel::Status), "All files uploaded.");
  EXPECT_EQ(window->queue()->progress(0), 100);
  EXPECT_EQ(window->queue()->progress(1), 100);

  // links_list holds two four-line blocks; each download link gives the bytes back.
  ASSERT_EQ(window->run()->book().links.size(), 8);
  EXPECT_EQ(window->run()->book().links[0], "File: first file.bin");
  EXPECT_TRUE(window->run()->book().links[1].startsWith("DownloadLink: http://"));
  EXPECT_TRUE(window->run()->book().links[2].startsWith("DeleteLink: http://"));
  EXPECT_EQ(window->run()->book().links[3], QString(94, '-'));
  const QString link_a = window->run()->book().links[1].mid(QString("DownloadLink: ").size());
  const QString link_b = window->run()->book().links[5].mid(QString("DownloadLink: ").size());
  EXPECT_FALSE(link_a.endsWith(".html"));
  EXPECT_EQ(sha256_hex(vx::test::http_get(link_a)), sha256_hex(first));
  EXPECT_EQ(sha256_hex(vx::test::http_get(link_b)), sha256_hex(second));

  // The links file got both download links, one a line.
  QFile lf(window->run()->links_file());
  ASSERT_TRUE(lf.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(lf.readAll()), link_a + "\r\n" + link_b + "\r\n");

  // history.dat: one line per upload; "Read All" turns each into its six-line block.
  QFile hf(app_dir + "history.dat");
  ASSERT_TRUE(hf.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(hf.readAll()).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].startsWith("first_file.bin|" + link_a + "|http://"));
  HistoryPage* page = window->history();
  page->read_all();
  const QStringList box = page->links_box()->lines();
  ASSERT_GE(box.size(), 12);
  EXPECT_EQ(box[0], "File: first_file.bin");
  EXPECT_EQ(box[1], "DownloadLink: " + link_a);
  EXPECT_TRUE(box[2].startsWith("DeleteLink: http://"));
  EXPECT_TRUE(box[3].startsWith("File-Size: 0"));
  EXPECT_TRUE(box[3].endsWith(" MB"));
  EXPECT_TRUE(box[4].startsWith("Uploaded: "));
  EXPECT_EQ(box[5], QString(94, '-'));

  // The delete link really deletes.
  const QString delete_a = window->run()->book().links[2].mid(QString("DeleteLink: ").size());
  const int files_before = service.stored_files().size();
  vx::test::http_get(delete_a);
  EXPECT_EQ(service.stored_files().size(), files_before - 1);
}

// The history cannot be written (a full disk, a folder in its place): the
// links stay in the links box, and closing asks once, until they are saved.
TEST_F(UploadFlow, LinksTheHistoryCouldNotKeepStayInTheBoxAndClosingAsksForThem) {
  ASSERT_TRUE(QDir().mkdir(app_dir + "history.dat"));
  auto& dialogs = static_cast<ScriptedDialogs&>(Dialogs::get());
  window->show();
  intake->intake_path(make_file("one.bin", QByteArray(3000, 'o')));
  intake->intake_path(make_file("two.bin", QByteArray(4000, 't')));
  window->run()->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return !window->run()->book().uploading; }));
  EXPECT_EQ(window->panel(Panel::Status), msg(Msg::AllUploaded));
  const QStringList links = window->run()->links().toList();
  ASSERT_EQ(links.size(), 8);
  EXPECT_EQ(window->history()->links_box()->lines(), links);

  dialogs.asked.clear();
  dialogs.answers = {Dialogs::No};
  window->close();
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].text, msg(Msg::CloseUnsavedLinks).arg(2));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->history()->links_box()->lines(), links);

  // Saved from the box: the next close asks nothing.
  const QString saved = home.filePath("saved links.txt");
  dialogs.save_names = {saved};
  auto* save_all = window->history()->findChild<QAction*>("save_all_action");
  ASSERT_NE(save_all, nullptr);
  save_all->trigger();
  EXPECT_TRUE(file_bytes(saved).contains(links[2].mid(links[2].indexOf("http")).toUtf8()));
  dialogs.asked.clear();
  window->close();
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_FALSE(window->isVisible());
}

TEST_F(UploadFlow, AFailedUploadIsRetriedByTheWindowsReconnectTimer) {
  const QByteArray content(200000, 'z');
  intake->intake_path(make_file("retry.bin", content));
  service.fault("upload", "drop", "after=50000");
  window->run()->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return !window->run()->book().uploading; }, 40000));
  EXPECT_EQ(window->panel(Panel::Status), "All files uploaded.");
  ASSERT_EQ(window->run()->book().links.size(), 4);
  const QString link = window->run()->book().links[1].mid(QString("DownloadLink: ").size());
  EXPECT_EQ(sha256_hex(vx::test::http_get(link)), sha256_hex(content));
}

TEST_F(UploadFlow, ClosingMidRunKeepsTheUnfinishedRowsForTheNextStart) {
  intake->intake_path(make_file("one.bin", QByteArray(1000, 'a')));
  intake->intake_path(make_file("two.bin", QByteArray(1000, 'b')));
  service.fault("upload", "stall", "seconds=20");
  window->run()->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return window->run()->posting(); }));
  window->close_without_question();
  QFile saved(app_dir + "~queue.tmp");
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(saved.readAll()),
            home.path() + "/one.bin\r\n" + home.path() + "/two.bin\r\n");
}

// Pause now and Resume from the window's menus: the file in flight is cut,
// nothing else starts, the saved queue keeps both files, and after Resume
// both go up whole.
TEST_F(UploadFlow, PauseNowAndResumeFromTheMenus) {
  QByteArray first(600000, Qt::Uninitialized);
  for (int i = 0; i < first.size(); ++i) first[i] = char((i * 11 + 5) & 0xff);
  const QString a = make_file("slow.bin", first);
  const QString b = make_file("quick.bin", QByteArray(2000, 'q'));
  intake->intake_path(a);
  intake->intake_path(b);
  service.fault("upload", "slow", "rate=200000");
  window->findChild<QAction*>("upload_action")->trigger();
  ASSERT_TRUE(wait_for([&] { return window->queue()->progress(0) > 5; }));
  // The tray menu carries the same entries as the upload menu.
  auto* tray_menu = window->findChild<QMenu*>("tray_menu");
  auto* pause_now = window->findChild<QAction*>("pause_now_action");
  ASSERT_NE(pause_now, nullptr);
  EXPECT_TRUE(tray_menu->actions().contains(pause_now));
  pause_now->trigger();
  EXPECT_EQ(window->panel(Panel::Status), "Paused");
  pump_for(1000);
  EXPECT_EQ(window->queue()->progress(0), 0);
  EXPECT_TRUE(window->run()->book().links.isEmpty());
  // The saved queue as the next start reads it: the list with its journal.
  EXPECT_EQ(QueueSaver::saved_lines_of(QueueSaver::file_path(), QueueSaver::journal_path()),
            QStringList({a, b}));

  window->findChild<QAction*>("resume_action")->trigger();
  ASSERT_TRUE(wait_for([&] { return !window->run()->book().uploading; }, 40000));
  EXPECT_EQ(window->panel(Panel::Status), "All files uploaded.");
  ASSERT_EQ(window->run()->book().links.size(), 8);
  const QString link_a = window->run()->book().links[1].mid(QString("DownloadLink: ").size());
  EXPECT_EQ(sha256_hex(vx::test::http_get(link_a)), sha256_hex(first));
}

}  // namespace
