/*
 * Tests the history page as a user would work it: entries are triggered, keys sent and rows
 * picked, then the history file's bytes, the grid, the links box, the clipboard and saved files
 * are compared. Data takes two paths: lines of the history file load into the grid and can be read
 * as blocks into the box, while the run's link list reaches the box through the "Links" button.
 * Copy and save entries work on what the box holds. Most tests write the file first and then load
 * it, since writing alone does not change the grid. Dialogs, shell and upload run are scripted or
 * recording helpers installed by the fixtures.
 */
#include "ui/history_page.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "files/app_dir.h"
#include "history/history_file.h"
#include "history/history_model.h"
#include "platform/shell.h"
#include "support/recording_shell.h"
#include "settings/settings.h"
#include "support/files.h"
#include "support/history_folder.h"
#include "support/run_support.h"
#include "text/language.h"
#include "ui/dialogs.h"
#include "ui/line_box.h"

namespace {

// Counts the page's signals (the tests link no Qt Test module).
struct Spy {
  // The lambdas keep this Spy's address while the connections last as long as the page, so the
  // page must emit neither signal once the Spy is out of scope, and a Spy must not be copied or
  // moved.
  explicit Spy(HistoryPage* page) {
    QObject::connect(page, &HistoryPage::error, page, [this](const QString& m) { errors << m; });
    QObject::connect(page, &HistoryPage::request_history_tab, page, [this] { ++tab_requests; });
  }
  QStringList errors;
  int tab_requests = 0;
};

QString line(int i) {
  return QStringLiteral("f%1.zip|http://d/%1|http://d/k%1|%1.00|14.12.2007 18:03:1%1").arg(i);
}

// Gives each test a fresh page joined to a run, on a history file the test can write directly. The
// run's parts are members declared ahead of it, because RunControl receives their addresses.
class HistoryPageTest : public HistoryDirTest {
 protected:
  void SetUp() override {
    HistoryDirTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    // The tests write to path while the page finds its file by itself. Every comparison of file
    // and grid depends on the two being the same.
    ASSERT_EQ(path, history_path());
    auto scripted = std::make_unique<ScriptedDialogs>();
    // The plain pointer is taken before the move, because ownership passes to Dialogs. It stays
    // usable until TearDown installs nullptr.
    dialogs = scripted.get();
    Dialogs::install(std::move(scripted));
    page = std::make_unique<HistoryPage>(settings);
    page->resize(600, 500);
    run = std::make_unique<RunControl>(&run_queue, &run_view, settings);
    page->set_run(run.get());
  }
  // The page goes before the run because it holds the run only as a plain pointer from set_run.
  void TearDown() override {
    page.reset();
    run.reset();
    Dialogs::install(nullptr);
    HistoryDirTest::TearDown();
  }

  // Replaces the whole file. The QFile closes at the end of the function, so the bytes are on disk
  // before a later load reads them.
  void write_lines(const QStringList& lines) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text_file_bytes(lines));
  }
  void load_five() {
    write_lines({line(0), line(1), line(2), line(3), line(4)});
    page->load_history();
  }
  QAction* action(const char* name) { return page->findChild<QAction*>(name); }
  // The run's links, which the "Links" button shows.
  LinkLines& links() { return run->book().links; }
  QString box_text() { return page->links_box()->text(); }
  // Selects whole rows and makes the last one given the current row. NoUpdate moves the current
  // index without touching the selection; otherwise moving it could drop the rows already picked.
  // With {1, 3} both rows are selected and 3 is current.
  void select_rows(std::initializer_list<int> rows) {
    QTableView* grid = page->grid();
    grid->clearSelection();
    for (int r : rows) {
      grid->selectionModel()->select(page->model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
      grid->selectionModel()->setCurrentIndex(page->model()->index(r, 0),
                                              QItemSelectionModel::NoUpdate);
    }
  }
  // sendEvent delivers the key straight to the grid and returns when it has been handled, so no
  // visible or active window is needed. It also passes by Qt's shortcut matching, so it reaches
  // only what handles the grid's own key events.
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QApplication::sendEvent(page->grid(), &press);
  }
  // The page refreshes which menu entries are enabled when the mouse moves over the grid. The
  // event goes to the viewport because that is the widget receiving mouse events in a Qt scroll
  // area.
  void mouse_move() {
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(page->grid()->viewport(), &move);
  }

  ScriptedDialogs* dialogs = nullptr;
  Settings settings;  // the settings in force, handed to the page and the run
  std::unique_ptr<HistoryPage> page;
  UploadQueue run_queue;
  RecordingView run_view;
  std::unique_ptr<RunControl> run;
};

TEST_F(HistoryPageTest, ControlsCarryTheirNamesAndCaptions) {
  for (const char* name : {"read_all_action",
                           "read_selected_action",
                           "delete_entries_action",
                           "clear_history_action",
                           "copy_menu",
                           "copy_as_menu",
                           "save_menu",
                           "copy_all_action",
                           "copy_download_links_action",
                           "copy_delete_links_action",
                           "copy_both_links_action",
                           "copy_download_html_action",
                           "copy_download_bbcode_action",
                           "copy_delete_html_action",
                           "copy_delete_bbcode_action",
                           "copy_download_markdown_action",
                           "copy_delete_markdown_action",
                           "save_all_action",
                           "save_download_links_action",
                           "save_delete_links_action",
                           "save_both_links_action",
                           "clear_links_box_action"}) {
    SCOPED_TRACE(name);
    ASSERT_NE(action(name), nullptr);
    EXPECT_FALSE(action(name)->text().isEmpty());
  }
  EXPECT_NE(page->findChild<QTableView*>("history_grid"), nullptr);
  EXPECT_NE(page->findChild<LineBox*>("links_box"), nullptr);
  // Qt shows "&&" in an action's text as one ampersand; a single one would mark a shortcut letter.
  EXPECT_EQ(action("copy_both_links_action")->text(), "All Download- && Removelinks");
  EXPECT_EQ(action("copy_delete_html_action")->text(), "Remove HTML Links");
  // Switching the language does not change existing entries by itself; apply_captions sets their
  // texts anew, the grid's headers included.
  apply_german_texts();
  page->apply_captions();
  EXPECT_EQ(action("copy_delete_bbcode_action")->text(), "Lösch- BBCode Links");
  EXPECT_EQ(action("copy_delete_markdown_action")->text(), "Lösch- Markdown Links");
  EXPECT_EQ(action("clear_history_action")->text(), "Log leeren");
  EXPECT_EQ(action("copy_download_html_action")->text(), "Download- HTML Links");
  EXPECT_EQ(page->model()->headerData(HistoryModel::col_time, Qt::Horizontal, Qt::DisplayRole),
            "Uhrzeit");
}

TEST_F(HistoryPageTest, FirstLoadCreatesTheFileAndAnAppendShowsTheEntry) {
  settings.general.history = true;
  page->load_history();
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(page->model()->rowCount(), 0);

  // The entry keeps only the file name, with spaces turned into underscores. 1363149 bytes divided
  // by 1048576 is just over 1.3, which the block shows as "1.30 MB".
  EXPECT_TRUE(
      page->record(finished_upload("/home/u/my holiday photos.zip", "http://d/1", "http://d/x", 1363149)));
  ASSERT_EQ(page->model()->rowCount(), 1);
  EXPECT_EQ(page->model()->row_at(0).name, "my_holiday_photos.zip");
  action("read_all_action")->trigger();
  const QStringList lines = box_text().split('\n');
  // A block read from the history has six lines: name, download link, delete link, size, upload
  // time and a line of dashes.
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], "File: my_holiday_photos.zip");
  EXPECT_EQ(lines[3], "File-Size: 1.30 MB");
}

TEST_F(HistoryPageTest, AppendWithHistoryOffOnlyReloads) {
  settings.general.history = false;
  write_lines({line(0)});
  // With history off, record still returns true but writes nothing. The one row in the grid comes
  // from the file, which was never loaded before this call, so record itself must have read it.
  EXPECT_TRUE(page->record(finished_upload("/x/new.zip", "http://d/n", "http://d/m", 1048576)));
  EXPECT_EQ(page->model()->rowCount(), 1);
  EXPECT_EQ(file_bytes(path), text_file_bytes({line(0)}));
}

// After an append the grid must show exactly what a fresh load of the file
// shows, whether it read only the new line or the whole file.
TEST_F(HistoryPageTest, AfterAnAppendTheGridEqualsAFreshLoad) {
  settings.general.history = true;
  const auto names = [&] {
    QStringList n;
    for (int r = 0; r < page->model()->rowCount(); ++r) n << page->model()->row_at(r).name;
    return n;
  };
  // Loads the same file into a second page that has seen none of the earlier steps, which makes
  // its grid the reference for what the file means now.
  const auto fresh = [&] {
    HistoryPage other(settings);
    other.load_history();
    QStringList n;
    for (int r = 0; r < other.model()->rowCount(); ++r) n << other.model()->row_at(r).name;
    return n;
  };
  load_five();
  ASSERT_TRUE(page->record(finished_upload("/x/a b.zip", "http://d/n", "http://d/m", 1048576)));
  EXPECT_EQ(names(), fresh());
  EXPECT_EQ(names().size(), 6);

  // Someone else rewrote the file meanwhile: the grid follows the file.
  write_lines({line(7), line(8)});
  ASSERT_TRUE(page->record(finished_upload("/x/c.zip", "http://d/n", "http://d/m", 1048576)));
  EXPECT_EQ(names(), fresh());
  EXPECT_EQ(names(), QStringList({"f7.zip", "f8.zip", "c.zip"}));

  // A file whose last line is incomplete stops the grid there, as a load does.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("broken-line\r\n");
  f.close();
  page->load_history();
  // d.zip is written after the broken line, where the grid no longer reads. The file grows but the
  // grid stays at four rows; adding a row straight to the model would give five and differ from a
  // fresh load.
  ASSERT_TRUE(page->record(finished_upload("/x/d.zip", "http://d/n", "http://d/m", 1048576)));
  EXPECT_EQ(names(), fresh());
  EXPECT_EQ(names().size(), 4);  // f7, f8, c and the broken line's row

  // After a deletion the next append still shows the file as it is.
  page->load_history();
  select_rows({0});
  action("delete_entries_action")->trigger();
  ASSERT_TRUE(page->record(finished_upload("/x/e.zip", "http://d/n", "http://d/m", 1048576)));
  EXPECT_EQ(names(), fresh());
}

TEST_F(HistoryPageTest, TwoDetailsClicksAppendTheSameBlockTwice) {
  load_five();
  page->links_box()->set_lines({"kept"});
  select_rows({2});
  page->details_click(HistoryModel::col_details);
  page->details_click(HistoryModel::col_filename);  // other columns do nothing
  page->details_click(HistoryModel::col_details);
  const QStringList lines = box_text().split('\n');
  // One kept line plus two blocks of six makes 13. A reaction to the click on the name column
  // would have added a third block and given 19.
  ASSERT_EQ(lines.size(), 13);
  EXPECT_EQ(lines[0], "kept");
  EXPECT_EQ(lines[1], "File: f2.zip");
  EXPECT_EQ(lines.mid(1, 6), lines.mid(7, 6));
}

TEST_F(HistoryPageTest, ClearHistoryWithoutASelectedRowChangesNothing) {
  load_five();
  const QByteArray before = file_bytes(path);
  page->grid()->clearSelection();
  action("clear_history_action")->trigger();
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(page->model()->rowCount(), 5);

  // A selected row is only the condition for clearing, not its extent: with row 3 selected all
  // five entries go.
  select_rows({3});
  action("clear_history_action")->trigger();
  EXPECT_EQ(file_bytes(path), QByteArray());
  EXPECT_EQ(page->model()->rowCount(), 0);
}

TEST_F(HistoryPageTest, DeleteSelectedRemovesRowsAndLines) {
  load_five();
  // Two rows apart from each other show whether positions are kept right during a deletion. Once
  // row 1 is gone the old row 3 sits at 2, so removing by the old number would take f4 instead of
  // f3.
  select_rows({1, 3});
  action("delete_entries_action")->trigger();
  EXPECT_EQ(file_bytes(path), text_file_bytes({line(0), line(2), line(4)}));
  ASSERT_EQ(page->model()->rowCount(), 3);
  EXPECT_EQ(page->model()->row_at(1).name, "f2.zip");
  EXPECT_EQ(page->model()->row_at(2).name, "f4.zip");
}

TEST_F(HistoryPageTest, DeleteKeyWorksOnlyWhileTheEntryIsEnabled) {
  page->load_history();
  mouse_move();  // over an empty grid: the entries go grey
  EXPECT_FALSE(action("delete_entries_action")->isEnabled());
  load_five();
  // Loading rows does not enable the entry again; that waits for the next mouse move. The Delete
  // key follows the entry's state, so the first press leaves all five rows although one is
  // selected.
  select_rows({0});
  key(Qt::Key_Delete);
  EXPECT_EQ(page->model()->rowCount(), 5);

  mouse_move();
  EXPECT_TRUE(action("read_all_action")->isEnabled());
  key(Qt::Key_Delete);
  EXPECT_EQ(page->model()->rowCount(), 4);
  EXPECT_EQ(page->model()->row_at(0).name, "f1.zip");
}

// Select all on a long history: one read of the file gives every block, one
// rewrite removes every line.
TEST_F(HistoryPageTest, SelectAllReadsAndDeletesEveryRow) {
  QStringList lines;
  for (int i = 0; i < 3000; ++i) lines << line(i);
  write_lines(lines);
  page->load_history();
  ASSERT_EQ(page->model()->rowCount(), 3000);
  key(Qt::Key_A, Qt::ControlModifier);
  action("read_selected_action")->trigger();
  const QStringList box = box_text().split('\n');
  ASSERT_EQ(box.size(), 3000 * 6);
  EXPECT_EQ(box[6 * 2999], "File: f2999.zip");
  EXPECT_EQ(box[6 * 2999 + 1], "DownloadLink: http://d/2999");

  mouse_move();
  key(Qt::Key_Delete);
  EXPECT_EQ(file_bytes(path), QByteArray());
  EXPECT_EQ(page->model()->rowCount(), 0);
}

// Rows picked here and there go in one deletion; the grid then shows the
// file as it is, and the next upload's entry follows it.
TEST_F(HistoryPageTest, DeletingScatteredRowsLeavesTheGridEqualToTheFile) {
  settings.general.history = true;
  QStringList lines, kept;
  for (int i = 0; i < 40; ++i) lines << line(i);
  write_lines(lines);
  page->load_history();
  QTableView* grid = page->grid();
  grid->clearSelection();
  for (int r = 0; r < 40; ++r) {
    // Picks rows 0, 3, 6 up to 39, which is 14 of the 40. The 26 kept start at f1 and end at f38,
    // so the new upload's entry belongs at row 26.
    if (r % 3 == 0)
      grid->selectionModel()->select(page->model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    else
      kept << line(r);
  }
  action("delete_entries_action")->trigger();
  EXPECT_EQ(file_bytes(path), text_file_bytes(kept));
  ASSERT_EQ(page->model()->rowCount(), kept.size());
  EXPECT_EQ(page->model()->row_at(0).name, "f1.zip");
  EXPECT_EQ(page->model()->row_at(kept.size() - 1).name, "f38.zip");

  ASSERT_TRUE(page->record(finished_upload("/x/new.zip", "http://d/n", "http://d/m", 1048576)));
  ASSERT_EQ(page->model()->rowCount(), kept.size() + 1);
  EXPECT_EQ(page->model()->row_at(kept.size()).name, "new.zip");
}

TEST_F(HistoryPageTest, CtrlASelectsAllOnlyWithCtrlAlone) {
  load_five();
  page->grid()->clearSelection();
  key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(page->grid()->selectionModel()->selectedRows().isEmpty());
  key(Qt::Key_A, Qt::ControlModifier);
  // selectedRows counts a row once, and only if all its columns are selected, so five means five
  // whole rows rather than cells.
  EXPECT_EQ(page->grid()->selectionModel()->selectedRows().size(), 5);
}

TEST_F(HistoryPageTest, ReadSelectedFillsTheBoxOrLeavesItOnError) {
  write_lines({line(0), line(1), "short|line"});
  page->load_history();
  ASSERT_EQ(page->model()->rowCount(), 3);
  Spy spy(page.get());

  page->links_box()->set_lines({"before"});
  // Row 1 is good and row 2 has too few fields. One bad row rejects the whole selection: the box
  // keeps its text, one error is reported and the history tab is not asked for.
  select_rows({1, 2});
  action("read_selected_action")->trigger();
  EXPECT_EQ(box_text(), "before");
  EXPECT_EQ(spy.errors.size(), 1);
  EXPECT_EQ(spy.tab_requests, 0);

  select_rows({1});
  action("read_selected_action")->trigger();
  EXPECT_TRUE(box_text().startsWith("File: f1.zip\n"));
  EXPECT_EQ(spy.tab_requests, 1);
}

TEST_F(HistoryPageTest, ReadAllShowsTheBlocksBeforeABadLineAndReportsIt) {
  write_lines({line(0), "bad", line(2)});
  Spy spy(page.get());
  // Nothing was loaded before, so this entry reads the file itself. Unlike reading a selection, it
  // keeps the blocks before the bad line: line(0) gives six lines, and line(2) is dropped because
  // reading stops at "bad".
  action("read_all_action")->trigger();
  EXPECT_EQ(box_text().split('\n').size(), 6);
  EXPECT_EQ(spy.errors.size(), 1);
}

TEST_F(HistoryPageTest, LinksButtonShowsLinksListOrDoesNothing) {
  Spy spy(page.get());
  page->links_box()->set_lines({"old"});
  page->set_run(nullptr);
  page->show_links_list();  // no run
  EXPECT_EQ(box_text(), "old");
  page->set_run(run.get());
  page->show_links_list();  // a run without links
  EXPECT_EQ(box_text(), "old");
  EXPECT_EQ(spy.tab_requests, 0);
  // A list with content replaces the box text instead of being added to it, so "old" is gone
  // afterwards. Only then is the history tab requested.
  links() = QStringList{"File: a", "DownloadLink: http://d/1"};
  page->show_links_list();
  EXPECT_EQ(box_text(), "File: a\nDownloadLink: http://d/1");
  EXPECT_EQ(spy.tab_requests, 1);
}

TEST_F(HistoryPageTest, ClearEmptiesLinksListOnlyWithHistoryOnAndNoPost) {
  struct Case {
    QString history;
    bool posting;
    bool list_emptied;
  };
  // Clearing always empties the box, but the run's list goes only when history is on and no post
  // is under way. Each round fills the list and shows it again, since the round before has emptied
  // the box.
  for (const Case& c : {Case{"0", false, false}, Case{"1", true, false}, Case{"1", false, true}}) {
    SCOPED_TRACE(c.history.toStdString() + (c.posting ? " posting" : ""));
    settings.general.history = Flag::from_text(c.history);
    run->book().posting = c.posting;
    links() = QStringList{"File: a"};
    page->show_links_list();
    action("clear_links_box_action")->trigger();
    EXPECT_TRUE(box_text().isEmpty());
    EXPECT_EQ(links().isEmpty(), c.list_emptied);
  }
}

// A deletion and a clear come back with Ctrl+Z on the page or the menu's
// entry, newest first, with the grid showing the file again.
TEST_F(HistoryPageTest, UndoPutsBackWhatDeleteAndClearRemoved) {
  load_five();
  const QByteArray five = file_bytes(path);
  ASSERT_NE(action("undo_deletion_action"), nullptr);
  EXPECT_FALSE(action("undo_deletion_action")->isEnabled());
  EXPECT_EQ(action("undo_deletion_action")->shortcut(), QKeySequence(QKeySequence::Undo));
  select_rows({1, 3});
  action("delete_entries_action")->trigger();
  ASSERT_EQ(page->model()->rowCount(), 3);
  const QByteArray three = file_bytes(path);
  // Clearing needs a selected row, and the deletion before it has changed the grid, so one is
  // picked again.
  select_rows({0});
  action("clear_history_action")->trigger();
  ASSERT_EQ(page->model()->rowCount(), 0);
  EXPECT_EQ(file_bytes(path), QByteArray());
  // The entry stays usable while the grid is empty.
  mouse_move();
  EXPECT_TRUE(action("undo_deletion_action")->isEnabled());

  // Ctrl+Z is tested as a real shortcut, and Qt matches shortcuts only in the active window. That
  // is why the page is shown and activated here and QTest::keyClick is used instead of the
  // fixture's key().
  page->show();
  page->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  page->grid()->setFocus();
  QTest::keyClick(page->grid(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(file_bytes(path), three);
  EXPECT_EQ(page->model()->rowCount(), 3);
  // The file went from five lines to three to none, and each undo takes back one step. The key
  // restored the three, this brings back the five, and with no step left the entry is disabled.
  action("undo_deletion_action")->trigger();
  EXPECT_EQ(file_bytes(path), five);
  ASSERT_EQ(page->model()->rowCount(), 5);
  EXPECT_EQ(page->model()->row_at(3).name, "f3.zip");
  EXPECT_FALSE(action("undo_deletion_action")->isEnabled());
  apply_german_texts();
  page->apply_captions();
  EXPECT_EQ(action("undo_deletion_action")->text(), "Löschen &rückgängig machen");
}

using vx::test::RecordingShell;

// The grid's menu copies one entry's link, the one of the row selected.
TEST_F(HistoryPageTest, OneEntrysLinkGoesToTheClipboardOrTheBrowser) {
  QStringList opened;
  // The shell records into the local list by its address, so it has to be uninstalled before that
  // list goes out of scope.
  Shell::install(std::make_unique<RecordingShell>(&opened));
  QStringList notes;
  QObject::connect(page.get(), &HistoryPage::status_message, page.get(),
                   [&](const QString& m) { notes << m; });
  write_lines({line(0), line(1), "x.zip||http://d/kx|1.00|14.12.2007 18:03:12", line(3)});
  page->load_history();
  for (const char* name :
       {"copy_download_link_action", "copy_delete_link_action", "open_download_page_action"}) {
    ASSERT_NE(action(name), nullptr) << name;
  }
  select_rows({1});
  action("copy_download_link_action")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://d/1");
  action("copy_delete_link_action")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://d/k1");
  action("open_download_page_action")->trigger();
  EXPECT_EQ(opened, QStringList{"http://d/1"});
  EXPECT_EQ(notes, QStringList({"Download link copied to the clipboard",
                                "Delete link copied to the clipboard"}));
  // An entry without a download link copies and opens nothing.
  select_rows({2});
  action("copy_download_link_action")->trigger();
  action("open_download_page_action")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://d/k1");
  EXPECT_EQ(opened.size(), 1);
  apply_german_texts();
  page->apply_captions();
  EXPECT_EQ(action("copy_delete_link_action")->text(), "Lösch-Link kopieren");
  Shell::install(nullptr);
}

class HistoryExportTest : public HistoryPageTest {
 protected:
  // Starts the export tests with two blocks of four lines in the box. These carry no size or time,
  // so the link forms must find their lines by the label in front and not by a fixed distance.
  void SetUp() override {
    HistoryPageTest::SetUp();
    links() = QStringList{
        "File: a.zip", "DownloadLink: http://d/1", "DeleteLink: http://d/x1", QString(94, '-'),
        "File: b.zip", "DownloadLink: http://d/2", "DeleteLink: http://d/x2", QString(94, '-')};
    page->show_links_list();
  }
};

TEST_F(HistoryExportTest, ClipboardEntries) {
  // The form with both kinds puts a "\n" before each link besides the "\r\n" after it, and a line
  // "-" between the two groups. The saved file of that form has no such leading "\n".
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"copy_download_links_action", "http://d/1\r\nhttp://d/2\r\n"},
      {"copy_delete_links_action", "http://d/x1\r\nhttp://d/x2\r\n"},
      {"copy_both_links_action",
       "\nhttp://d/1\r\n\nhttp://d/2\r\n-\r\n\nhttp://d/x1\r\n\nhttp://d/x2\r\n"},
      {"copy_download_bbcode_action", "[url]http://d/1[/url]\r\n[url]http://d/2[/url]\r\n"},
      {"copy_download_markdown_action", "[a.zip](http://d/1)\r\n[b.zip](http://d/2)\r\n"},
      {"copy_delete_markdown_action", "[a.zip](http://d/x1)\r\n[b.zip](http://d/x2)\r\n"},
      {"copy_delete_html_action",
       "<a href=\"http://d/x1\" target=\"_blank\" alt=\"\">http://d/x1</a>\r\n"
       "<a href=\"http://d/x2\" target=\"_blank\" alt=\"\">http://d/x2</a>\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, an entry that copies nothing could pass on text left by the case before.
    QGuiApplication::clipboard()->setText("stale");
    action(c.name)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
  }
  action("copy_all_action")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), links().toList().join("\r\n"));
}

// What the box shows goes out as it stands: a no-break space stays one, and
// a U+2028 inside a link neither ends the line nor cuts the link.
TEST_F(HistoryPageTest, CopyAndSaveSendTheBoxTextAsItStands) {
  // Text read back through Qt's toPlainText would lose both characters: the no-break space would
  // become a plain space and U+2028 a line break, cutting the link in two.
  const QString odd_link = QStringLiteral("http://d/a\u00a0b\u2028c");
  links() = QStringList{"File: a\u00a0b.zip", "DownloadLink: " + odd_link, "DeleteLink: http://d/x",
                        QString(94, '-')};
  page->show_links_list();
  // A Details click adds to the box and keeps what it held.
  load_five();
  select_rows({0});
  page->details_click(HistoryModel::col_details);
  const QStringList box =
      links().toList() +
      QStringList{"File: f0.zip",       "DownloadLink: http://d/0",       "DeleteLink: http://d/k0",
                  "File-Size: 0.00 MB", "Uploaded: 14.12.2007, 18:03:10", QString(94, '-')};

  // Copying all joins the ten lines with "\r\n" and puts none at the end, whereas saving all ends
  // each line with it, the last included.
  action("copy_all_action")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), box.join("\r\n"));
  action("copy_download_links_action")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), odd_link + "\r\nhttp://d/0\r\n");

  const QString name = dir.path() + "/box.txt";
  dialogs->save_names = {name};
  action("save_all_action")->trigger();
  QString expected;
  for (const QString& l : box) expected += l + "\r\n";
  EXPECT_EQ(file_bytes(name), expected.toLocal8Bit());
}

TEST_F(HistoryPageTest, HtmlAndBbcodeEntriesEscapeTheLinks) {
  links() = QStringList{"DownloadLink: http://x/a\"onmouseover=\"alert(1)",
                        "DeleteLink: http://x/[/url]<b>"};
  page->show_links_list();
  action("copy_download_html_action")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            "<a href=\"http://x/a&quot;onmouseover=&quot;alert(1)\" target=\"_blank\" alt=\"\">"
            "http://x/a&quot;onmouseover=&quot;alert(1)</a>\r\n");
  // In BBCode only the square brackets are encoded, as %5B and %5D, so that a "[/url]" inside the
  // link cannot close the tag early. "<b>" has no meaning there and stays.
  action("copy_delete_bbcode_action")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "[url]http://x/%5B/url%5D<b>[/url]\r\n");
}

TEST_F(HistoryExportTest, SaveEntriesPickTheirNames) {
  const QString base = dir.path() + "/links";
  // Each save takes the next name from this list. The first has no extension and gets ".tXt"; the
  // second is used by the entry for both kinds of links, which keeps ".log".
  dialogs->save_names = {base, base + ".log", ""};
  action("save_download_links_action")->trigger();
  EXPECT_EQ(file_bytes(base + ".tXt"), QByteArray("http://d/1\r\nhttp://d/2\r\n"));
  action("save_both_links_action")->trigger();
  EXPECT_EQ(file_bytes(base + ".log"),
            QByteArray("http://d/1\r\nhttp://d/2\r\n-\r\nhttp://d/x1\r\nhttp://d/x2\r\n"));
  // Cancelled: nothing is written.
  QFile::remove(base + ".tXt");
  action("save_all_action")->trigger();
  EXPECT_FALSE(QFileInfo::exists(base + ".tXt"));
}

// Every form of "Copy All As .." can be saved: the file holds what the copy
// puts on the clipboard, under the name the form's type gives it.
TEST_F(HistoryExportTest, SaveWritesEveryFormAsItsCopy) {
  // A name the clipboard's forms must escape.
  links() << "File: c [1].zip" << "DownloadLink: http://d/3?a=1&b=\"2\"" << "DeleteLink: http://d/x3"
          << QString(94, '-');
  // Changing the run's list does not reach the box by itself, and both copy and save work from the
  // box.
  page->show_links_list();
  const struct {
    const char* copy;
    const char* save;
    const char* extension;
    const char* filter;
  } cases[] = {
      {"copy_download_html_action", "save_download_html_action", ".html", "HTML file (*.html)"},
      {"copy_delete_html_action", "save_delete_html_action", ".html", "HTML file (*.html)"},
      {"copy_download_bbcode_action", "save_download_bbcode_action", ".bbcode.txt",
       "BBCode text (*.bbcode.txt)"},
      {"copy_delete_bbcode_action", "save_delete_bbcode_action", ".bbcode.txt",
       "BBCode text (*.bbcode.txt)"},
      {"copy_download_markdown_action", "save_download_markdown_action", ".md",
       "Markdown file (*.md)"},
      {"copy_delete_markdown_action", "save_delete_markdown_action", ".md",
       "Markdown file (*.md)"},
      {"copy_download_links_action", "save_download_links_action", ".tXt", "Textfile (*.txt)"},
      {"copy_delete_links_action", "save_delete_links_action", ".tXt", "Textfile (*.txt)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.save);
    ASSERT_NE(action(c.save), nullptr);
    EXPECT_FALSE(action(c.save)->text().isEmpty());
    action(c.copy)->trigger();
    const QString copied = QGuiApplication::clipboard()->text();
    // Makes sure the copy holds the entry with the characters to escape; otherwise the comparisons
    // below could agree on text without it.
    ASSERT_TRUE(copied.contains("http://d/3") || copied.contains("http://d/x3"))
        << copied.toStdString();
    // Without an extension the form's is added; with one the name stays.
    const QString base = dir.path() + "/" + c.save;
    const QString own = base + ".mine";
    // One name for each of the two triggers below, in that order: first without an extension, then
    // with ".mine".
    dialogs->save_names = {base, own};
    dialogs->save_filters.clear();
    action(c.save)->trigger();
    action(c.save)->trigger();
    EXPECT_EQ(file_bytes(base + c.extension), copied.toLocal8Bit());
    // (the plain forms by their own rule: without ".txt" in it, ".tXt" is added)
    EXPECT_EQ(file_bytes(c.extension == QString(".tXt") ? own + ".tXt" : own),
              copied.toLocal8Bit());
    EXPECT_EQ(dialogs->save_filters, QStringList({c.filter, c.filter}));
  }
  // The plain forms keep their own naming rules.
  dialogs->save_names = {dir.path() + "/plain.TXT"};
  // The check for ".txt" minds upper and lower case: "plain.TXT" does not count as having it and
  // becomes "plain.TXT.tXt".
  action("save_download_links_action")->trigger();
  EXPECT_TRUE(QFileInfo::exists(dir.path() + "/plain.TXT.tXt"));
  apply_german_texts();
  page->apply_captions();
  EXPECT_EQ(action("save_delete_markdown_action")->text(), "Lösch- Markdown Links");
  dialogs->save_names = {dir.path() + "/de"};
  dialogs->save_filters.clear();
  // The filter's text follows the language, while the added extension stays ".html".
  action("save_download_html_action")->trigger();
  EXPECT_EQ(dialogs->save_filters, QStringList{"HTML-Datei (*.html)"});
  EXPECT_TRUE(QFileInfo::exists(dir.path() + "/de.html"));
}

TEST_F(HistoryExportTest, AFailedSaveGoesToTheErrorDisplay) {
  Spy spy(page.get());
  // The folders in this path do not exist and saving does not create them, so opening the file
  // fails and exactly one error is reported.
  dialogs->save_names = {dir.path() + "/missing/folder/links.txt"};
  action("save_all_action")->trigger();
  EXPECT_EQ(spy.errors.size(), 1);
}

}  // namespace
