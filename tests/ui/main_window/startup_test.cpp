// The start-up as the program runs it: settings.ini and ~queue.tmp on disk,
// load_settings ending in the window's apply, the first show and the tray.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/intake.h"
#include "engine/queue_saver.h"
#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "files/app_dir.h"
#include "settings/secret.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "support/files.h"
#include "support/local_service.h"
#include "support/program_home.h"
#include "support/wait.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

// app_dir stays empty until load_settings finds the folder, as at a real start.
class Startup : public ProgramHomeTest {
 protected:
  void TearDown() override {
    intake.reset();
    window.reset();
    ProgramHomeTest::TearDown();
  }

  // The program's start: the window, its intake, the saved queue read,
  // `before_settings` (where hand-overs begin to be taken), load_settings and
  // its apply. Requests stay on this machine: the service is `site`, whatever
  // the file says.
  void start(const QString& site = "127.0.0.1:9",
             const std::function<void()>& before_settings = {}) {
    window = std::make_unique<MainWindow>(settings);
    intake = std::make_unique<Intake>(window.get(), settings);
    window->set_intake([this](const QString& p) { intake->intake_path(p); });
    window->set_intake_batch([this](const std::function<void()>& work) { intake->batch(work); });
    window->run()->take_saved_queue();
    if (before_settings) before_settings();
    load_settings(settings, [this, site] {
      settings.service.site = site;
      settings.general.check_update = false;
      window->apply_settings();
    });
  }

  UploadQueue* queue() { return window->queue(); }

  std::unique_ptr<MainWindow> window;
  std::unique_ptr<Intake> intake;
};

// Bad values in settings.ini cost neither the language nor the saved queue:
// they are read as their defaults and named in the debug memo.
TEST_F(Startup, BadValuesAreNamedAndTheQueueAndLanguageStillComeBack) {
  const QString file = write("a.bin", "data");
  write("~queue.tmp", file.toUtf8() + "\r\n");
  write("settings.ini",
        "[general]\r\naupos=0\r\nupdate=0\r\n"
        "[display]\r\nenabled=1\r\nvalue=\r\nlanguage=german\r\n"
        "[upload]\r\nnetwork=abc\r\n");
  start();
  ASSERT_EQ(queue()->row_count(), 1);
  EXPECT_EQ(queue()->path(0), file);
  EXPECT_EQ(window->panel(Panel::Status), "Bereit zum Hochladen ..");
  const QStringList memo = window->debug_text().split('\n');
  ASSERT_EQ(memo.size(), 2) << window->debug_text().toStdString();
  EXPECT_EQ(memo[0], QString::fromUtf8("settings.ini: \"\" ist kein gültiger Wert für value in "
                                       "[display]; es gilt der Standardwert."));
  EXPECT_TRUE(memo[1].startsWith("settings.ini: \"abc\" ist kein")) << memo[1].toStdString();
}

// A second copy hands a file over while the start-up apply lets events run,
// before the restore: the file is queued and written at once, and the saved
// lines, read at the start, are written beside it and all come back.
TEST_F(Startup, AHandOverDuringTheApplyKeepsTheSavedQueue) {
  const QString a = write("a.bin", "data"), b = write("b.bin", "data");
  const QString handed = write("handed.bin", "data");
  write("~queue.tmp", (a + "\r\n" + b + "\r\n").toUtf8());
  write("settings.ini", "[general]\r\naupos=0\r\nupdate=0\r\nqueue=1\r\n");
  const auto saved = [this] { return QString::fromUtf8(file_bytes(home.filePath("~queue.tmp"))); };
  QString after_hand_over;
  int restored_before = -1;
  start("127.0.0.1:9", [&] {
    // Delivered by the first event pump of the apply, as a hand-over is.
    QTimer::singleShot(0, window.get(), [&] {
      restored_before = queue()->row_count();
      intake->intake_path(handed);
      window->run()->flush_saved_queue();
      after_hand_over = saved();
    });
  });
  EXPECT_EQ(restored_before, 0);
  EXPECT_EQ(after_hand_over, handed + "\r\n" + a + "\r\n" + b + "\r\n");
  ASSERT_EQ(queue()->row_count(), 3);
  EXPECT_EQ(queue()->path(0), handed);
  EXPECT_EQ(queue()->path(1), a);
  EXPECT_EQ(queue()->path(2), b);
  EXPECT_EQ(saved(), after_hand_over);
}

// A saved queue of thousands of lines comes back whole and in order, in
// batches (not a model insert, a wait and a repaint per line); a line the
// intake refuses is named in one box once every line is back, and a line
// whose file has gone is left out.
TEST_F(Startup, ALongSavedQueueComesBackWholeInOrderAndInBatches) {
  constexpr int kLines = 3000;
  QStringList lines, expected;
  QString empty;
  for (int i = 0; i < kLines; ++i) {
    if (i == 1000) {
      lines << (empty = write("empty.bin", ""));
    } else if (i == 2000) {
      lines << home.filePath("gone.bin");
    } else {
      lines << write(QString("f%1.bin").arg(i, 4, 10, QChar('0')), "data");
      expected << lines.last();
    }
  }
  write("~queue.tmp", QueueSaver::bytes_of(lines));
  write("settings.ini", "[general]\r\naupos=0\r\nupdate=0\r\nqueue=1\r\n");
  int inserts = 0, rows_at_box = -1;
  dialogs->while_open = [&](const ScriptedDialogs::Asked&) { rows_at_box = queue()->row_count(); };
  start("127.0.0.1:9",
        [&] { QObject::connect(queue(), &UploadQueue::rows_inserted, [&] { ++inserts; }); });
  QStringList queued;
  for (int r = 0; r < queue()->row_count(); ++r) queued << queue()->path(r);
  EXPECT_EQ(queued, expected);
  // Rows go in a batch at a time: one insert per line would be kLines.
  EXPECT_LE(inserts, kLines / 5);
  ASSERT_TRUE(wait_for([&] { return !dialogs->asked.empty(); }, 10000));
  pump_for(200);
  ASSERT_EQ(dialogs->asked.size(), 1);
  EXPECT_EQ(dialogs->asked[0].text, empty + "\n" + msg(Msg::FileTooSmall));
  EXPECT_EQ(rows_at_box, expected.size());
  EXPECT_EQ(QueueSaver::saved_lines(), expected);
}

// A close during the restore ends it: the lines not yet taken stay in the
// file after the rows that came back, in their order, for the next start.
TEST_F(Startup, ACloseDuringTheRestoreKeepsTheLinesNotTaken) {
  constexpr int kLines = 2500;
  QStringList lines;
  for (int i = 0; i < kLines; ++i)
    lines << write(QString("f%1.bin").arg(i, 4, 10, QChar('0')), "data");
  write("~queue.tmp", QueueSaver::bytes_of(lines));
  write("settings.ini", "[general]\r\naupos=0\r\nupdate=0\r\nqueue=1\r\n");
  start("127.0.0.1:9", [&] {
    QObject::connect(queue(), &UploadQueue::rows_inserted, window.get(), [&] {
      if (queue()->row_count() >= 1000) window->close();
    });
  });
  EXPECT_GE(queue()->row_count(), 1000);
  EXPECT_LT(queue()->row_count(), kLines);
  EXPECT_EQ(QueueSaver::saved_lines(), lines);
}

// A settings.ini the program cannot use: the defaults apply (English texts,
// queue saving on, so the saved queue comes back), the memo says why.
TEST_F(Startup, AnUnusableSettingsFileGivesTheDefaultsAndIsNamed) {
  const QString file = write("a.bin", "data");
  write("~queue.tmp", file.toUtf8() + "\r\n");
  ASSERT_TRUE(QDir(home.path()).mkdir("settings.ini"));
  start();
  EXPECT_EQ(settings.general.history.text(), "1");
  EXPECT_EQ(settings.general.save_queue.text(), "1");
  EXPECT_EQ(window->panel(Panel::Status), "Ready for uploading ..");
  ASSERT_EQ(queue()->row_count(), 1);
  EXPECT_EQ(window->debug_text(),
            "settings.ini is not used (it is not a regular file); the defaults apply and the "
            "file is left as it is.");
  EXPECT_TRUE(QFileInfo(home.filePath("settings.ini")).isDir());
}

// A sealed password that does not open here (secret.key lost) is never sent:
// no account check runs, and the user is asked to enter it again.
TEST_F(Startup, APasswordThatDoesNotOpenIsNotSent) {
  vx::test::LocalService service("[premium]\nbob=right,4102444800\n");
  ASSERT_TRUE(service.start());
  const QString sealed = protect_secret("right");
  ASSERT_FALSE(sealed.isEmpty());
  write("settings.ini", "[premium]\r\nenabled=1\r\n[member]\r\nusername=bob\r\npassword=" +
                            sealed.toUtf8() + "\r\n[general]\r\naupos=1\r\n");
  // Another machine: another per-user key.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("other-config")));
  start(QString("127.0.0.1:%1").arg(service.port()));

  const auto calls = [&] {
    QStringList names;
    for (const auto& v : service.requests()) names << v.toObject().value("call").toString();
    return names;
  };
  // The server query of the closing steps arrives (automatic upload asks for
  // it); an account check never does.
  ASSERT_TRUE(wait_for([&] { return calls().contains("info"); }, 20000));
  pump_for(300);
  EXPECT_FALSE(calls().contains("premium")) << calls().join(',').toStdString();
  EXPECT_EQ(window->panel(Panel::Account), "Please enter password again");
  EXPECT_TRUE(window->debug_text().contains("The stored password cannot be opened"));
  EXPECT_EQ(settings.account.password, "");
  EXPECT_EQ(settings.account.password_unopened, sealed);
}

// The program's own argument goes to the intake at the first show only: a
// restore from the tray brings back no file the user removed and flips no
// "-quit" again.
TEST_F(Startup, TheStartArgumentIsTakenOnceNotAtEveryRestore) {
  for (const bool quit_option : {false, true}) {
    SCOPED_TRACE(quit_option ? "-quit" : "a file");
    app_dir.clear();
    app_dir = home.path() + "/";
    settings.general.auto_upload = false;
    settings.general.autozip_at = 100;
    settings.general.history = true;
    window = std::make_unique<MainWindow>(settings);
    intake = std::make_unique<Intake>(window.get(), settings);
    QStringList handed;
    window->set_intake([&](const QString& p) {
      handed << p;
      intake->intake_path(p);
    });
    const QString arg = quit_option ? "-quit" : write("start.bin", "data");
    window->set_start_argument(arg);
    window->show();
    ASSERT_TRUE(wait_for([&] { return handed.size() == 1; }, 5000));
    EXPECT_EQ(window->run()->quit_after_upload(), quit_option);
    EXPECT_EQ(queue()->row_count(), quit_option ? 0 : 1);
    queue()->clear();  // the user removes it

    window->minimize_to_tray();
    window->restore_from_tray();
    pump_for(300);
    EXPECT_EQ(handed.size(), 1);
    EXPECT_EQ(queue()->row_count(), 0);
    EXPECT_EQ(window->run()->quit_after_upload(), quit_option);
    intake.reset();
    window.reset();
  }
}

// A result that asks (the expiry question of an account check) and arrives
// while the user looks at another box waits until that box is closed.
TEST_F(Startup, AQuestionThatArrivesWhileABoxIsOpenWaitsItsTurn) {
  vx::test::LocalService service("[premium]\nold=pw,4711\n");
  ASSERT_TRUE(service.start());
  // The check's answer comes while the box below is open.
  service.fault("premium", "stall", "seconds=2");
  write("settings.ini",
        "[premium]\r\nenabled=1\r\n[member]\r\nusername=old\r\npassword=pw\r\n"
        "[general]\r\naupos=0\r\nupdate=0\r\n");
  const QString empty = write("empty.bin", "");
  dialogs->while_open = [](const ScriptedDialogs::Asked& asked) {
    if (asked.text.endsWith(msg(Msg::FileTooSmall))) pump_for(4000);  // the user reads it
  };
  start(QString("127.0.0.1:%1").arg(service.port()));
  window->set_start_argument(empty);
  window->show();
  ASSERT_TRUE(wait_for([&] { return dialogs->asked.size() == 2; }, 20000));
  EXPECT_EQ(dialogs->asked[0].text, empty + "\n" + msg(Msg::FileTooSmall));
  EXPECT_EQ(dialogs->asked[1].caption, "Account Expired!");
  EXPECT_EQ(dialogs->most_open, 1);
}

// Boxes opened while the program ends are not shown; tasks waiting for a
// free moment run one at a time, after the box that was open.
TEST_F(Startup, WaitingTasksRunOneAtATimeAfterTheOpenBox) {
  QStringList order;
  dialogs->while_open = [&](const ScriptedDialogs::Asked& asked) {
    order << "open " + asked.text;
    if (asked.text != "first") return;
    Dialogs::when_free([&] {
      order << "task 1";
      Dialogs::get().message("second", "", Dialogs::Icon::Information);
      order << "task 1 done";
    });
    Dialogs::when_free([&] { order << "task 2"; });
    pump_for(200);
    order << "close first";
  };
  Dialogs::get().message("first", "", Dialogs::Icon::Information);
  ASSERT_TRUE(wait_for([&] { return order.contains("task 2"); }, 5000));
  EXPECT_EQ(order, (QStringList{"open first", "close first", "task 1", "open second", "task 1 done",
                                "task 2"}));
  EXPECT_EQ(dialogs->most_open, 1);
}

}  // namespace
