#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "engine/upload_queue.h"
#include "platform/shell.h"
#include "settings/globals.h"
#include "settings/language.h"
#include "ui/grid_view.h"

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_globals();
    ASSERT_TRUE(home.isValid());
    app_dir = home.path() + "/";
  }
  QTemporaryDir home;
};

TEST_F(MainWindowTest, ComesUpWithItsFrameAndNamedControls) {
  TfrmMain w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.windowTitle(), "Vondrix Uploader");
  EXPECT_EQ(w.minimumSize(), QSize(644, 479));
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);

  auto* pages = w.findChild<QTabWidget*>("PageControl");
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->count(), 4);
  EXPECT_EQ(pages->tabText(0), "Upload");
  EXPECT_EQ(pages->tabText(1), "History");
  EXPECT_EQ(pages->tabText(2), "Settings");
  EXPECT_EQ(pages->tabText(3), "About");

  for (const char* name : {"mu_upload_queue",
                           "mem_debug",
                           "history_grid",
                           "mem_links",
                           "MU_typepop",
                           "mu_upUpload",
                           "mu_upAbort",
                           "mu_upCloseafterUploading",
                           "mu_upShutDownAfterUpload",
                           "sBar",
                           "AutoShutter",
                           "killer",
                           "MUreconnector",
                           "tabHistory",
                           "tabSettings",
                           "tabAbout",
                           "lbl_link",
                           "mu_deletePop",
                           "MultiDrop",
                           "SettingsMenu",
                           "btn_MU_del",
                           "btn_details",
                           "FlatButton2"})
    EXPECT_NE(w.findChild<QObject*>(name), nullptr) << name;

  auto* grid = w.findChild<GridView*>("mu_upload_queue");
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

  auto* mem = w.findChild<QPlainTextEdit*>("mem_debug");
  EXPECT_TRUE(mem->isReadOnly());

  // Upload and Abort share one place; only one shows.
  QStringList visible;
  for (auto* b : w.findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty()) visible << b->text();
  EXPECT_TRUE(visible.contains("Upload"));
  EXPECT_FALSE(visible.contains("Abort"));
  for (const char* caption : {"Add", "Delete", "Links"}) EXPECT_TRUE(visible.contains(caption));
}

TEST_F(MainWindowTest, StatusBarHasFivePanelsWithTheirWidthsAndAlignment) {
  TfrmMain w;
  w.show();
  const int widths[5] = {200, 180, 165, 80, 50};
  for (int i = 0; i < 5; ++i) {
    auto* p = w.findChild<QLabel*>(QString("sBar_panel%1").arg(i));
    ASSERT_NE(p, nullptr) << i;
    EXPECT_EQ(p->width(), widths[i]) << i;
    EXPECT_EQ(bool(p->alignment() & Qt::AlignHCenter), i < 4) << i;
  }
  EXPECT_EQ(w.panel(0), "Free User");
}

TEST_F(MainWindowTest, UploadMenuEnablesItsEntriesByButton) {
  TfrmMain w;
  w.show();
  auto* upload = w.findChild<QAction*>("mu_upUpload");
  auto* abort = w.findChild<QAction*>("mu_upAbort");
  w.show_upload_button(true);
  EXPECT_FALSE(w.findChild<QAbstractButton*>("btn_MU_abort")->isVisible());
  w.show_upload_button(false);
  EXPECT_TRUE(w.findChild<QAbstractButton*>("btn_MU_abort")->isVisible());
  EXPECT_FALSE(w.findChild<QAbstractButton*>("btn_MU_upload")->isVisible());
  ASSERT_NE(upload, nullptr);
  ASSERT_NE(abort, nullptr);
}

TEST_F(MainWindowTest, AnExceptionInAHandlerLandsInTheDebugMemoAndTheProgramGoesOn) {
  TfrmMain w;
  w.show();
  w.show_error("earlier message");
  // A handler that throws, run by the event loop like any click.
  QObject target;
  QObject::connect(&target, &QObject::objectNameChanged, &target,
                   [] { throw std::runtime_error("handler failed"); });
  QMetaObject::invokeMethod(
      &target, [&] { target.setObjectName("x"); }, Qt::QueuedConnection);
  QTest::qWait(50);
  EXPECT_EQ(w.debug_text(), "handler failed");
  EXPECT_TRUE(w.isVisible());
}

TEST_F(MainWindowTest, ChangingTheStayOnTopLayerIsNoNewShow) {
  TfrmMain w;
  int handed = 0;
  w.set_intake([&](const QString&) { ++handed; });
  w.show();
  QTest::qWait(50);
  ASSERT_EQ(handed, 1);  // the first show hands the start argument over
  w.set_stay_on_top(true);
  w.set_stay_on_top(false);
  QTest::qWait(50);
  EXPECT_EQ(handed, 1);
  EXPECT_TRUE(w.isVisible());
}

class RecordingShell : public Shell {
 public:
  explicit RecordingShell(QStringList* urls) : urls_(urls) {}
  void open_url(const QString& url) override { *urls_ << url; }
  void play_sound(const QString&) override {}
  void shutdown_computer() override {}

 private:
  QStringList* urls_;
};

TEST_F(MainWindowTest, ServiceLinksOpenTheirPagesInTheBrowser) {
  QStringList urls;
  Shell::install(std::make_unique<RecordingShell>(&urls));
  service_site = "127.0.0.1:8080";
  TfrmMain w;
  w.show();
  emit w.findChild<QLabel*>("lbl_link")->linkActivated("#");
  emit w.findChild<QLabel*>("Label3")->linkActivated("#");
  emit w.findChild<QLabel*>("Label1")->linkActivated("#");
  Shell::install(nullptr);
  ASSERT_EQ(urls.size(), 3);
  EXPECT_EQ(urls[0], "http://127.0.0.1:8080");
  EXPECT_EQ(urls[1], "http://127.0.0.1:8080/en/premium.html");
  EXPECT_TRUE(
      urls[2].startsWith("mailto:support@vondrix.example?subject=Need Support, something "
                         "is wrong!&body=I use the following OS: .. <br>"));
  EXPECT_TRUE(urls[2].endsWith("<br><br>Thank you 127.0.0.1!"));
}

TEST_F(MainWindowTest, CaptionsFollowTheLanguage) {
  TfrmMain w;
  apply_german_texts();
  auto* pages = w.findChild<QTabWidget*>("PageControl");
  EXPECT_EQ(pages->tabText(1), "Log");
  EXPECT_EQ(pages->tabText(2), "Optionen");
  EXPECT_EQ(pages->tabText(3), "Info");
  EXPECT_EQ(pages->tabText(0), "Upload");
  EXPECT_EQ(w.panel(1), "Bereit zum Hochladen ..");
  EXPECT_EQ(w.findChild<QAction*>("tray_restore")->text(), "Wiederherstellen");
  EXPECT_EQ(w.findChild<GridView*>("mu_upload_queue")->empty_text(),
            "Datei(en) hier reinziehen ..");
  apply_english_texts();
  EXPECT_EQ(pages->tabText(1), "History");
  EXPECT_EQ(w.panel(1), "Ready for uploading ..");
}

}  // namespace
