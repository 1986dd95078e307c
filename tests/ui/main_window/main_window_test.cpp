#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <QAbstractButton>
#include <QCheckBox>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "engine/upload_queue.h"
#include "files/app_dir.h"
#include "platform/shell.h"
#include "support/recording_shell.h"
#include "checks/account_check.h"
#include "settings/settings.h"
#include "support/wait.h"
#include "text/language.h"
#include "ui/grid_view.h"
#include "ui/mnemonics.h"
#include "ui/settings_page.h"

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_dir.clear();
    ASSERT_TRUE(home.isValid());
    app_dir = home.path() + "/";
  }
  QTemporaryDir home;
  Settings settings;  // the settings in force, handed to the window
};

TEST_F(MainWindowTest, ComesUpWithItsFrameAndNamedControls) {
  MainWindow w(settings);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.windowTitle(), "Vondrix Uploader");
  EXPECT_EQ(w.minimumSize(), QSize(644, 479));
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);

  auto* pages = w.findChild<QTabWidget*>("pages");
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->count(), 4);
  EXPECT_EQ(pages->tabText(0), "Upload");
  EXPECT_EQ(pages->tabText(1), "History");
  EXPECT_EQ(pages->tabText(2), "Settings");
  EXPECT_EQ(pages->tabText(3), "About");

  for (const char* name : {"queue_grid",
                           "debug_box",
                           "history_grid",
                           "links_box",
                           "upload_menu",
                           "upload_action",
                           "abort_action",
                           "quit_after_upload_action",
                           "shutdown_after_upload_action",
                           "status_bar",
                           "quit_after_upload_timer",
                           "forced_close_timer",
                           "reconnect_timer",
                           "history_tab",
                           "settings_tab",
                           "about_tab",
                           "site_link",
                           "queue_menu",
                           "file_drop",
                           "settings_tabs",
                           "delete_button",
                           "links_button",
                           "add_button"})
    EXPECT_NE(w.findChild<QObject*>(name), nullptr) << name;

  auto* grid = w.findChild<GridView*>("queue_grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->model()->columnCount(), 8);
  for (int c = 0; c < 8; ++c)
    EXPECT_EQ(grid->isColumnHidden(c), c == 4 || c == 5 || c == 6) << "column " << c;
  EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
  EXPECT_FALSE(grid->isSortingEnabled());
  const QStringList heads = {"#", "Filename", "Status", "ETA"};
  for (int c = 0; c < heads.size(); ++c)
    EXPECT_EQ(grid->model()->headerData(c, Qt::Horizontal).toString(), heads[c]);
  EXPECT_EQ(grid->model()->headerData(7, Qt::Horizontal).toString(), "Size");

  auto* mem = w.findChild<QPlainTextEdit*>("debug_box");
  EXPECT_TRUE(mem->isReadOnly());

  // Upload and Abort share one place; only one shows.
  QStringList visible;
  for (auto* b : w.findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty()) visible << b->text();
  EXPECT_TRUE(visible.contains("Upload"));
  EXPECT_FALSE(visible.contains("Abort"));
  for (const char* caption : {"Add", "Delete", "Links"}) EXPECT_TRUE(visible.contains(caption));
}

// With the window at its minimum size, in both languages, the status panel
// shows each of its texts whole, beside the longest texts of the other
// panels that can be shown at the same time, which show theirs whole too
// while the bar has room for all; and each panel ends in a visible rule.
TEST_F(MainWindowTest, StatusPanelsFitTheirTextsAtTheMinimumSize) {
  MainWindow w(settings);
  w.resize(w.minimumSize());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  ASSERT_EQ(w.size(), w.minimumSize());
  auto* bar = w.findChild<QStatusBar*>("status_bar");
  ASSERT_NE(bar, nullptr);
  QLabel* panels[5];
  for (int i = 0; i < 5; ++i) {
    panels[i] = w.findChild<QLabel*>(QString("status_panel%1").arg(i));
    ASSERT_NE(panels[i], nullptr) << i;
    EXPECT_EQ(bool(panels[i]->alignment() & Qt::AlignHCenter), i < 4) << i;
  }
  EXPECT_EQ(w.panel(Panel::Account), "Free User");

  for (auto apply : {&apply_english_texts, &apply_german_texts}) {
    apply();
    const QStringList account = {panel_free_user,
                                 panel_try_login,
                                 panel_logged_in("heinz.mustermann"),
                                 msg(Msg::PremiumNotFound),
                                 msg(Msg::PremiumWrongPassword),
                                 msg(Msg::PremiumExpired),
                                 msg(Msg::TrovianNotFound),
                                 msg(Msg::TrovianWrongPassword),
                                 msg(Msg::TooManyWrongPasswords),
                                 msg(Msg::PanelEnterPassword)};
    // Shown while the speed and the percentage may still stand.
    const QStringList run = {msg(Msg::Ready),     msg(Msg::Measuring), msg(Msg::AllUploaded),
                             msg(Msg::AbortDone), "ETA: 59.9 min",     "ETA: 999.9 hrs"};
    // Shown with the speed and the percentage emptied.
    QStringList waiting = {msg(Msg::Reconnecting),
                           msg(Msg::AccountChecking),
                           msg(Msg::AccountUnchecked),
                           msg(Msg::RetryIn).arg(60),
                           msg(Msg::RetryInOneMinute),
                           msg(Msg::Paused),
                           msg(Msg::AbortDone),
                           msg(Msg::AllUploaded) + " " + msg(Msg::LinksCopied),
                           msg(Msg::RunEndSomeRefused).arg(9999).arg(10000).arg(1),
                           msg(Msg::TlsUntrusted),
                           msg(Msg::TlsWrongHost),
                           msg(Msg::TlsExpired),
                           msg(Msg::TlsHandshake),
                           msg(Msg::TlsCafile),
                           msg(Msg::TlsDowngrade)};
    // A refused account stops the run with the check's answer in the status panel.
    waiting += account.mid(3);
    const QString speed = msg(Msg::Speed) + " 99999.99 KB/s";
    for (const QString& a : account) {
      for (const QString& r : run + waiting) {
        const bool running = run.contains(r);
        const QString texts[4] = {a, r, running ? speed : QString(),
                                  running ? QStringLiteral("100 %") : QString()};
        for (int i = 0; i < 4; ++i) w.set_panel(Panel(i), texts[i]);
        bar->layout()->activate();
        // The status text always shows whole; the others too while the bar
        // has room for every panel as wide as it asks (besides what the
        // bar's margins, spacing and size grip take).
        int used = 0, asked = 0;
        for (int i = 0; i < 5; ++i) used += panels[i]->width();
        for (int i = 0; i < 4; ++i)
          if (!texts[i].isEmpty()) asked += panels[i]->sizeHint().width();
        const bool room_for_all = asked + (bar->width() - used) <= bar->width();
        for (int i = 0; i < 4; ++i) {
          if (texts[i].isEmpty()) continue;  // an empty panel may give its room away
          // What the panel paints: its text, shortened to the room inside
          // its padding (6 on either side) and its rule.
          // (measured exactly, as the painted text is laid out)
          const QString shown = QFontMetricsF(panels[i]->font())
                                    .elidedText(texts[i], Qt::ElideRight, panels[i]->width() - 13);
          const int needed = panels[i]->fontMetrics().horizontalAdvance(texts[i]);
          if (i == 1)
            EXPECT_EQ(shown, texts[i])
                << texts[i].toStdString() << " beside " << texts[1 - (i & 1)].toStdString();
          else if (room_for_all)
            EXPECT_LE(needed + 4, panels[i]->width())
                << texts[i].toStdString() << " beside " << texts[1 - (i & 1)].toStdString();
          else
            EXPECT_GT(panels[i]->width(), 0) << texts[i].toStdString();
          EXPECT_LE(panels[i]->geometry().right(), bar->width()) << i;
        }
      }
    }
    // The rule at the right edge of each of the first four panels shows on
    // the white bar while they all show a text.
    const QString upload[4] = {panel_free_user, "ETA: 59.9 min", speed, "100 %"};
    for (int i = 0; i < 4; ++i) w.set_panel(Panel(i), upload[i]);
    bar->layout()->activate();
    const QImage image = bar->grab().toImage();
    const int y = panels[0]->geometry().center().y();
    for (int i = 0; i < 4; ++i) {
      const int x = panels[i]->geometry().right();
      EXPECT_NE(image.pixelColor(x, y), image.pixelColor(panels[i]->geometry().left() + 1, y))
          << "no rule after panel " << i;
    }
  }
}

// The file manager's entries follow the context menu option; a stored
// option that is neither on nor off leaves them as they are.
TEST_F(MainWindowTest, AContextMenuOptionNeitherOnNorOffLeavesTheEntries) {
  const QByteArray saved_data_home = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
  MainWindow w(settings);
  const auto update = [&] { w.settings_page()->hooks().update_shell_verbs(); };
  const QString entry = home.filePath("data/kio/servicemenus/vondrix-uploader.desktop");
  settings.display.context_menu = true;
  update();
  EXPECT_TRUE(QFile::exists(entry));
  for (const char* text : {"2", "", "x"}) {
    settings.display.context_menu = Flag::from_text(text);
    update();
    EXPECT_TRUE(QFile::exists(entry)) << text;
  }
  settings.display.context_menu = false;
  update();
  EXPECT_FALSE(QFile::exists(entry));
  if (saved_data_home.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", saved_data_home);
}

TEST_F(MainWindowTest, UploadMenuEnablesItsEntriesByTheButtonItCameFrom) {
  struct Case {
    bool from_abort;
    int rows;
    bool upload_enabled, abort_enabled;
  } cases[] = {{false, 0, false, false}, {false, 2, true, false}, {true, 2, false, true}};
  for (const Case& c : cases) {
    MainWindow w(settings);
    w.show();
    for (int r = 0; r < c.rows; ++r) w.queue()->append_row(QString("/f%1").arg(r), 1);
    w.show_upload_button(!c.from_abort);
    auto* button = w.findChild<QAbstractButton*>(c.from_abort ? "abort_button" : "upload_button");
    ASSERT_TRUE(button->isVisible());
    EXPECT_FALSE(w.findChild<QAbstractButton*>(c.from_abort ? "upload_button" : "abort_button")
                     ->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);  // the menu opens on the release
    auto* menu = w.findChild<QMenu*>("upload_menu");
    ASSERT_TRUE(wait_for([&] { return menu->isVisible(); }, 5000));
    EXPECT_EQ(w.findChild<QAction*>("upload_action")->isEnabled(), c.upload_enabled) << c.rows;
    EXPECT_EQ(w.findChild<QAction*>("abort_action")->isEnabled(), c.abort_enabled) << c.rows;
    menu->hide();
  }
}

TEST_F(MainWindowTest, ClosingTheWindowFromTheTrayEndsTheProgram) {
  MainWindow w(settings);
  w.show();
  w.minimize_to_tray();
  ASSERT_TRUE(w.in_tray());
  ASSERT_FALSE(w.isVisible());
  // The event loop ends with 0 only if the close ends the program; otherwise
  // the timer ends it with 42.
  QEventLoop loop;
  QTimer::singleShot(5000, &loop, [&] { loop.exit(42); });
  QTimer::singleShot(0, &w, [&] { w.findChild<QAction*>("exit_action")->trigger(); });
  EXPECT_EQ(loop.exec(), 0);
  clear_quit_request();
  // A loop of its own runs again (message boxes of later tests need one).
  QTimer::singleShot(0, &loop, [&] { loop.exit(7); });
  EXPECT_EQ(loop.exec(), 7);
}

TEST_F(MainWindowTest, AnExceptionInAHandlerLandsInTheDebugMemoAndTheProgramGoesOn) {
  MainWindow w(settings);
  w.show();
  w.show_error("earlier message");
  // A handler that throws, run by the event loop like any click.
  QObject target;
  QObject::connect(&target, &QObject::objectNameChanged, &target,
                   [] { throw std::runtime_error("handler failed"); });
  QMetaObject::invokeMethod(
      &target, [&] { target.setObjectName("x"); }, Qt::QueuedConnection);
  EXPECT_TRUE(wait_for([&] { return w.debug_text() == "handler failed"; }, 5000))
      << w.debug_text().toStdString();
  EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, ChangingTheStayOnTopLayerIsNoNewShow) {
  MainWindow w(settings);
  int handed = 0;
  w.set_intake([&](const QString&) { ++handed; });
  w.set_start_argument("/tmp/start.bin");
  w.show();
  ASSERT_TRUE(wait_for([&] { return handed == 1; }, 5000));  // the first show hands it over
  w.set_stay_on_top(true);
  w.set_stay_on_top(false);
  pump_for(200);
  EXPECT_EQ(handed, 1);
  EXPECT_TRUE(w.isVisible());
}

using vx::test::RecordingShell;

TEST_F(MainWindowTest, ServiceLinksOpenTheirPagesInTheBrowser) {
  QStringList urls;
  Shell::install(std::make_unique<RecordingShell>(&urls));
  settings.service.site = "127.0.0.1:8080";
  MainWindow w(settings);
  w.show();
  emit w.findChild<QLabel*>("site_link")->linkActivated("#");
  emit w.findChild<QLabel*>("get_account_link")->linkActivated("#");
  emit w.findChild<QLabel*>("support_link")->linkActivated("#");
  Shell::install(nullptr);
  ASSERT_EQ(urls.size(), 3);
  EXPECT_EQ(urls[0], "http://127.0.0.1:8080");
  EXPECT_EQ(urls[1], "http://127.0.0.1:8080/en/premium.html");
  EXPECT_TRUE(
      urls[2].startsWith("mailto:support@vondrix.example?subject=Need Support, something "
                         "is wrong!&body=I use the following OS: .. <br>"));
  EXPECT_TRUE(urls[2].endsWith("<br><br>Thank you 127.0.0.1!"));
}

TEST_F(MainWindowTest, TheContextMenuOptionWritesTheFileManagerEntries) {
  const QByteArray old_data_home = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  settings.display.language = Language::English;
  MainWindow w(settings);
  auto* box = w.findChild<QCheckBox*>("context_menu_check");
  ASSERT_NE(box, nullptr);
  box->click();  // on
  EXPECT_EQ(settings.display.context_menu.text(), "1");
  EXPECT_TRUE(QFile::exists(home.path() + "/data/kio/servicemenus/vondrix-uploader.desktop"));
  box->click();  // off
  EXPECT_FALSE(QFile::exists(home.path() + "/data/kio/servicemenus/vondrix-uploader.desktop"));
  EXPECT_TRUE(w.debug_text().isEmpty());

  // A data folder that cannot be made: the memo gets the line, the box stays.
  QFile blocker(home.path() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  qputenv("XDG_DATA_HOME", (home.path() + "/blocker/data").toUtf8());
  box->click();
  EXPECT_TRUE(box->isChecked());
  EXPECT_EQ(w.debug_text(), "Problem on changing context menu option.");
  if (old_data_home.isEmpty())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", old_data_home);
}

TEST_F(MainWindowTest, CaptionsFollowTheLanguage) {
  MainWindow w(settings);
  apply_german_texts();
  auto* pages = w.findChild<QTabWidget*>("pages");
  EXPECT_EQ(shown_caption(pages->tabText(1)), "Log");
  EXPECT_EQ(shown_caption(pages->tabText(2)), "Optionen");
  EXPECT_EQ(shown_caption(pages->tabText(3)), "Info");
  EXPECT_EQ(shown_caption(pages->tabText(0)), "Upload");
  EXPECT_EQ(w.panel(Panel::Status), "Bereit zum Hochladen ..");
  // The buttons below the queue and the account panel speak German too.
  EXPECT_EQ(shown_caption(w.findChild<QAbstractButton*>("add_button")->text()), "Hinzufügen");
  EXPECT_EQ(shown_caption(w.findChild<QAbstractButton*>("upload_button")->text()), "Hochladen");
  EXPECT_EQ(w.panel(Panel::Account), "Gratis-Nutzer");
  EXPECT_EQ(w.findChild<QAction*>("restore_action")->text(), "Wiederherstellen");
  EXPECT_EQ(w.findChild<GridView*>("queue_grid")->empty_text(), "Datei(en) hier reinziehen ..");
  apply_english_texts();
  EXPECT_EQ(shown_caption(pages->tabText(1)), "History");
  EXPECT_EQ(w.panel(Panel::Status), "Ready for uploading ..");
}

}  // namespace
