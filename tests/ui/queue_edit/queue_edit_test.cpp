// Deleting and moving queue rows around the row in work, the queue's keys and
// menu, and files dropped on the queue.
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <functional>
#include <stdexcept>

#include "engine/queue_saver.h"
#include "platform/shell.h"
#include "support/recording_shell.h"
#include "queue_edit_fixture.h"

namespace {

// ---------------------------------------------------------------- Delete Selected

struct DeleteCase {
  // Also becomes part of the test's name, so it must be unique within the suite and made of
  // letters and digits.
  const char* name;
  int rows;
  int active;    // active_row before
  bool running;  // a run in progress (uploading set)
  QList<int> selected;
  QStringList left;  // file names left, in order
  int active_after;
  QString active_file;  // file at active_row after ("" when it names none)
  bool aborted;         // the status shows the abort
  // In KB, at 100 KB a row; the done sum leaves out what the row in work has sent so far.
  double total_after, done_after;
};

// GoogleTest finds this overload through the type's namespace and prints the name in place of the
// struct's raw bytes.
void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

class DeleteSelected : public QueueEditTest, public ::testing::WithParamInterface<DeleteCase> {};

// Every row is 100 KB; rows before active_row are finished and counted in
// the run's done sum; the row in work has 40 KB sent.
TEST_P(DeleteSelected, RemovesTheRowsAndKeepsActiveRowOnItsFile) {
  const DeleteCase& c = GetParam();
  queue_rows(c.rows);
  // The run exists only in the book: no worker is started, so the numbers stand still while the
  // deletion is checked.
  rc_->book().active_row = c.active;
  rc_->book().uploading = c.running;
  for (int r = 0; r < c.active; ++r) queue_->set_progress(r, 100);
  // active_row is -1 before any run; without qMax the done sum would start at minus 100 KB.
  rc_->book().run_done_bytes = 100 * 1024 * qMax(c.active, 0);
  if (c.running) {
    rc_->book().current_sent_bytes = 40 * 1024;
    queue_->set_progress(c.active, 40);
  }
  select(c.selected);

  editor_->delete_selected();

  EXPECT_EQ(names(), c.left);
  EXPECT_EQ(rc_->book().active_row, c.active_after);
  // For an active_row of -1, or 0 in an emptied queue, the queue gives an empty name, which is
  // what those cases expect.
  EXPECT_EQ(queue_->name(rc_->book().active_row), c.active_file);
  // Comparing two truth values checks both directions: the abort text must appear in the abort
  // cases and must be absent in the others.
  EXPECT_EQ(view_.panels[Panel::Status] == msg(Msg::AbortDone), c.aborted);
  EXPECT_DOUBLE_EQ(rc_->queue_total_kb(), c.total_after);
  EXPECT_DOUBLE_EQ(rc_->run_done_kb(), c.done_after);
  if (c.aborted) {
    EXPECT_FALSE(rc_->book().uploading);
    EXPECT_EQ(rc_->current_sent_kb(), 0);
    // The view has to offer the upload button again, or the user could not start the rest of the
    // queue.
    EXPECT_TRUE(view_.upload_button);
  } else {
    // A run whose row in work survived goes on with what it had sent.
    EXPECT_EQ(rc_->book().uploading, c.running);
    if (c.running) {
      EXPECT_EQ(rc_->current_sent_kb(), 40);
    }
  }
}

// In the first case rows 0 and 4 go from 500 KB with 200 KB done. Row 0 was finished and leaves
// both sums, row 4 was waiting and leaves the total only: 300 and 100, with active_row down from 2
// to 1. Deleting row 2 in work gives 400 and an unchanged 200, because its 40 KB were never in the
// done sum. When an idle queue shrinks to one row or none, active_row goes back to -1; emptied by
// Delete Selected during a run, it ends at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteSelected,
    ::testing::Values(
        DeleteCase{"FirstAndLastAroundTheRowInWork",
                   5,
                   2,
                   true,
                   {0, 4},
                   {"f1", "f2", "f3"},
                   1,
                   "f2",
                   false,
                   300,
                   100},
        DeleteCase{"TheRowInWorkAbortsTheRunAndTheNextFileTakesItsPlace",
                   5,
                   2,
                   true,
                   {2},
                   {"f0", "f1", "f3", "f4"},
                   2,
                   "f3",
                   true,
                   400,
                   200},
        DeleteCase{
            "TheRowInWorkWhenItWasTheLast", 3, 2, true, {2}, {"f0", "f1"}, 1, "f1", true, 200, 200},
        DeleteCase{
            "RowsAboveAndBelowUntilOneIsLeft", 3, 1, false, {0, 2}, {"f1"}, -1, "", false, 100, 0},
        DeleteCase{"TwoOfThreeBeforeAnyRun", 3, -1, false, {0, 1}, {"f2"}, -1, "", false, 100, 0},
        DeleteCase{"EveryRowDuringARun", 5, 2, true, {0, 1, 2, 3, 4}, {}, 0, "", true, 0, 0},
        DeleteCase{"EveryRowBeforeAnyRun", 4, -1, false, {0, 1, 2, 3}, {}, -1, "", false, 0, 0},
        DeleteCase{
            "NothingSelected", 3, 1, true, {}, {"f0", "f1", "f2"}, 1, "f1", false, 300, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueEditTest, DeleteSelectedOnAnEmptyQueueForgetsActiveRow) {
  // An index that names no row, left over from an earlier queue; the deletion must reset it even
  // though there is nothing to delete.
  rc_->book().active_row = 3;
  editor_->delete_selected();
  EXPECT_EQ(rc_->book().active_row, -1);
}

TEST_F(QueueEditTest, AFinishedRowAtActiveRowLeavesBothSumsAndTheSumsNeverGoBelowZero) {
  // After a normal end: all three finished, active_row on the last.
  queue_rows(3);
  for (int r = 0; r < 3; ++r) queue_->set_progress(r, 100);
  rc_->book().active_row = 2;
  // Here the row at active_row is counted as done, unlike a row in work, so deleting it takes 100
  // KB from both sums: 300 - 100 = 200.
  rc_->book().run_done_bytes = 300 * 1024;
  select({2});
  editor_->delete_selected();
  EXPECT_DOUBLE_EQ(rc_->queue_total_kb(), 200);
  EXPECT_DOUBLE_EQ(rc_->run_done_kb(), 200);
  // active_row steps back to the finished row before it; staying at 2 would point past the two
  // rows left.
  EXPECT_EQ(rc_->book().active_row, 1);
  EXPECT_NE(view_.panels[Panel::Status], msg(Msg::AbortDone));  // nothing was running

  // Sums that were already lower than the rows (a settings reset, say).
  rc_->book().queue_total_bytes = 50 * 1024;
  // Row 0 is finished and worth 100 KB, more than either sum holds. 50 - 100 and 30 - 100 must
  // both stop at 0.
  rc_->book().run_done_bytes = 30 * 1024;
  select({0});
  editor_->delete_selected();
  EXPECT_EQ(rc_->queue_total_kb(), 0);
  EXPECT_EQ(rc_->run_done_kb(), 0);
}

TEST_F(QueueEditTest, DeletingTheFinishedRowInWorkKeepsTheRowBelowInTheNextRun) {
  // After a normal end on row 2 a fourth file was added; row 2 is deleted.
  queue_rows(4);
  for (int r = 0; r < 3; ++r) queue_->set_progress(r, 100);
  // No run is in progress, so row 2 is a finished row and not one to abort.
  rc_->book().active_row = 2;
  const QString added = queue_->path(3);
  select({2});
  editor_->delete_selected();
  // The next start takes active_row + 1, which must be the added file.
  ASSERT_EQ(rc_->book().active_row + 1, 2);
  EXPECT_EQ(queue_->path(rc_->book().active_row + 1), added);
}

TEST_F(QueueEditTest, LeavingOneRowWhileItIsSentKeepsActiveRowOnIt) {
  queue_rows(2);
  // An idle queue cut down to one row gets active_row -1; with a run in progress the same deletion
  // must leave it at 0, or the run would lose the row it is sending.
  rc_->book().uploading = true;
  rc_->book().posting = true;
  rc_->book().active_row = 0;
  const QString in_work = queue_->path(0);
  // Row 1 is only waiting, so its deletion must not end the run.
  select({1});
  editor_->delete_selected();
  ASSERT_EQ(queue_->row_count(), 1);
  EXPECT_EQ(rc_->book().active_row, 0);
  EXPECT_EQ(queue_->path(rc_->book().active_row), in_work);
  EXPECT_TRUE(rc_->book().uploading);
}

TEST_F(QueueEditTest, AfterTheLastRowInWorkIsDeletedTheNextStartTakesOnlyNewRows) {
  // Without a file behind the rows the start would fail loudly; the point is
  // which row it asks for.
  queue_rows(3);
  rc_->book().active_row = 2;
  rc_->book().uploading = true;
  // Row 2 is the last one, so no file moves up into its place and active_row falls back to 1.
  select({2});
  editor_->delete_selected();
  ASSERT_EQ(rc_->book().active_row, 1);
  // With active_row back on f1, a start that took that row again would try to send f1, which has
  // no file behind it. The flag must be clear, and the empty error list below shows that f1 was
  // not tried.
  EXPECT_FALSE(rc_->book().abort_requested);
  // The next start finds nothing left to send and ends without an error.
  rc_->start_upload_run();
  EXPECT_FALSE(rc_->book().uploading);
  EXPECT_TRUE(view_.errors.isEmpty()) << view_.errors.join("|").toStdString();
}

TEST_F(QueueEditTest, DeletionsRewriteTheSavedQueueFromTheRowInWork) {
  settings_.general.save_queue = true;
  queue_rows(5);
  queue_->set_progress(0, 100);
  queue_->set_progress(1, 100);
  // Rows 0 and 1 are finished, so the saved list has to begin at f2, not at the top of the queue.
  rc_->book().active_row = 2;
  rc_->book().uploading = true;
  // One finished row above the row in work and one waiting row below it. f1, f2 and f4 stay and
  // active_row moves to 1.
  select({0, 3});
  editor_->delete_selected();
  // The list is rewritten off the window thread.
  ASSERT_TRUE(wait_for([&] { return !rc_->queue_saver()->rewriting(); }, 5000));
  QFile f(app_dir + "~queue.tmp");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString base = dir_.path() + "/";
  // f1 is still in the queue but already sent, so it is not saved. Each line is a full path closed
  // by a carriage return and a line feed, the last one included.
  EXPECT_EQ(QString::fromLocal8Bit(f.readAll()), base + "f2\r\n" + base + "f4\r\n");
  f.close();

  // Queue saving off: an edit removes the file.
  settings_.general.save_queue = false;
  // Index 2 is now f4, below the row in work, so this deletion aborts nothing and still has to
  // update the file.
  select({2});
  editor_->delete_selected();
  // No wait is needed here: unlike a rewrite, the removal is done by the time delete_selected
  // returns.
  EXPECT_FALSE(QFile::exists(app_dir + "~queue.tmp"));
}

// Many rows deleted at once (Ctrl+A, a stretch, rows scattered all over):
// the rows left are the right ones, in order, and the saved queue follows
// in one write.
TEST_F(QueueEditTest, ManyRowsDeletedAtOnceReachTheSavedQueueInOneWrite) {
  // Large enough that handling the saved list once per deleted row would show in the count of
  // writes.
  constexpr int kRows = 3000;
  struct Case {
    const char* name;
    std::function<bool(int)> deleted;
  } cases[] = {
      {"all", [](int) { return true; }},
      {"all but the first and the last", [](int r) { return r > 0 && r < kRows - 1; }},
      {"one stretch", [](int r) { return r >= 1000 && r < 2500; }},
      {"a few stretches", [](int r) { return r % 500 < 100; }},
      {"every other row", [](int r) { return r % 2 == 1; }},
  };
  settings_.general.save_queue = true;
  QueueSaver* saver = rc_->queue_saver();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so each starts by emptying the queue left by the one before.
    queue_->clear();
    // Clearing the queue directly goes round the editor and leaves the run control's total alone.
    // Without this reset the next 3000 rows would be added to the old sum.
    rc_->book().queue_total_bytes = 0;
    queue_rows(kRows);
    // Both conditions are needed: the timer shows a write still being gathered, rewriting() one
    // already being carried out.
    ASSERT_TRUE(wait_for([&] { return !saver->timer()->isActive() && !saver->rewriting(); }));
    // One more gathering period lets late writes from filling the queue finish, so they are not
    // counted as the deletion's.
    pump_for(QueueSaver::kGatherMs + 50);
    QStringList left, left_paths;
    QList<int> chosen;
    for (int r = 0; r < kRows; ++r) {
      if (c.deleted(r)) {
        chosen << r;
      } else {
        left << QString("f%1").arg(r);
        left_paths << queue_->path(r);
      }
    }
    // As the grid selects them: Ctrl+A one range, clicks a range a row.
    QItemSelection selection;
    // The editor has to cope with both shapes: one range over all 3000 rows, or up to 2998 ranges
    // of one row each when everything but the first and last row is chosen.
    if (chosen.size() == kRows)
      selection.select(model_->index(0, 0), model_->index(kRows - 1, COL_COUNT - 1));
    else
      for (int r : chosen) selection.select(model_->index(r, 0), model_->index(r, COL_COUNT - 1));
    // The selection is set in a single call; the fixture's select would change the current row
    // once per chosen row.
    grid_->selectionModel()->select(selection,
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const int writes = saver->writes();
    editor_->delete_selected();
    // The count must already be one higher when delete_selected returns, however many ranges were
    // selected; the wait below is for the contents to reach the disk.
    EXPECT_EQ(saver->writes(), writes + 1);
    EXPECT_EQ(names(), left);
    // The done sum plays no part as nothing was sent. One stretch removes 1500 rows, for example,
    // and leaves 1500 * 100 = 150000 KB.
    EXPECT_EQ(rc_->queue_total_kb(), 100.0 * left.size());
    ASSERT_TRUE(wait_for([&] { return !saver->timer()->isActive() && !saver->rewriting(); }));
    EXPECT_EQ(QueueSaver::saved_lines(), left_paths);
    // The lookup by path must follow the new indices. f1 stays at 1 when rows 1000 to 2499 go; in
    // the other cases it is deleted, and both sides give -1.
    EXPECT_EQ(queue_->find_path(dir_.path() + "/f1"), left.indexOf("f1"));
  }
}

// ---------------------------------------------------------------- Delete All

struct DeleteAllCase {
  // Forms the end of the test's name, so it has to be unique in this suite.
  const char* name;
  int rows;
  // -1 stands for a queue no run has touched yet.
  int active;
  bool running;
};

void PrintTo(const DeleteAllCase& c, std::ostream* os) { *os << c.name; }

class DeleteAll : public QueueEditTest, public ::testing::WithParamInterface<DeleteAllCase> {};

TEST_P(DeleteAll, EmptiesTheQueueAndEndsIdleWithTheAbortText) {
  const DeleteAllCase& c = GetParam();
  settings_.general.save_queue = true;
  queue_rows(c.rows);
  rc_->book().active_row = c.active;
  rc_->book().uploading = c.running;
  // A start that is still pending must be cancelled as well, or the emptied queue would be started
  // later.
  rc_->book().auto_start_pending = c.running;
  // Off during a run, so that finding it on afterwards proves the deletion switched it back.
  view_.upload_button = !c.running;
  {
    // The file is written and closed before the deletion, so its absence afterwards is the
    // deletion's work, in the empty queue's case too.
    QFile stale(app_dir + "~queue.tmp");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old\r\n");
  }
  editor_->delete_all();
  EXPECT_EQ(queue_->row_count(), 0);
  // Delete All ends at -1 even during a run, while Delete Selected on every row of a running queue
  // leaves 0.
  EXPECT_EQ(rc_->book().active_row, -1);
  // The abort text is shown whether or not anything was running, which also differs from Delete
  // Selected.
  EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::AbortDone));
  EXPECT_TRUE(view_.upload_button);
  EXPECT_FALSE(rc_->book().uploading);
  EXPECT_FALSE(rc_->book().posting);
  EXPECT_FALSE(rc_->book().auto_start_pending);
  EXPECT_EQ(rc_->queue_total_kb(), 0);
  EXPECT_EQ(rc_->run_done_kb(), 0);
  // Queue saving is on here, and still no file may remain: an empty queue is saved as no file, not
  // as an empty one.
  EXPECT_FALSE(QFile::exists(app_dir + "~queue.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteAll,
                         ::testing::Values(DeleteAllCase{"DuringARun", 5, 2, true},
                                           DeleteAllCase{"IdleAfterARun", 4, 3, false},
                                           DeleteAllCase{"IdleBeforeAnyRun", 3, -1, false},
                                           DeleteAllCase{"EmptyQueue", 0, -1, false},
                                           DeleteAllCase{"SingleRowInWork", 1, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Up, Down, dragging

enum class Move { up, down };

// One click on Up or Down in a queue of five rows.
struct MoveCase {
  const char* name;
  Move move;
  int active;
  QList<int> selected;  // the last one is the current row
  QStringList after;    // names after the click (unchanged when refused)
  QList<int> selected_after;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveRow : public QueueEditTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveRow, MovesOnlyWhereTheRowInWorkStaysInPlace) {
  const MoveCase& c = GetParam();
  queue_rows(5);
  // No run is marked as in progress: the row at active_row is protected by its index alone.
  rc_->book().active_row = c.active;
  select(c.selected);
  if (c.move == Move::up)
    editor_->move_up();
  else
    editor_->move_down();
  EXPECT_EQ(names(), c.after);
  EXPECT_EQ(selected(), c.selected_after);
  // A permitted move swaps two neighbours on the same side of active_row, so the index never needs
  // correcting.
  EXPECT_EQ(rc_->book().active_row, c.active);
}

// The order queue_rows(5) produces; a case that gives it as its result expects the move to be
// refused.
const QStringList kFive = {"f0", "f1", "f2", "f3", "f4"};

// With active_row 2, moving row 3 up or row 1 down would swap with the row in work, so both are
// refused. Up does nothing when two rows are selected, although row 4 alone could move. Down with
// rows 0 and 3 selected moves the current row 3 to 4 and leaves only that row selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoveRow,
    ::testing::Values(
        MoveCase{"UpOnTheFirstRow", Move::up, 2, {0}, kFive, {0}},
        MoveCase{"UpOnTheRowInWork", Move::up, 2, {2}, kFive, {2}},
        MoveCase{"UpOnTheRowBelowTheRowInWork", Move::up, 2, {3}, kFive, {3}},
        MoveCase{"UpWithTwoRowsSelected", Move::up, 2, {1, 4}, kFive, {1, 4}},
        MoveCase{"UpOnTheLastRow", Move::up, 2, {4}, {"f0", "f1", "f2", "f4", "f3"}, {3}},
        MoveCase{"UpAboveTheRowInWork", Move::up, 2, {1}, {"f1", "f0", "f2", "f3", "f4"}, {0}},
        MoveCase{
            "UpOnTheSecondRowBeforeAnyRun", Move::up, -1, {1}, {"f1", "f0", "f2", "f3", "f4"}, {0}},
        MoveCase{"DownOnTheLastRow", Move::down, 2, {4}, kFive, {4}},
        MoveCase{"DownOnTheRowInWork", Move::down, 2, {2}, kFive, {2}},
        MoveCase{"DownOnTheRowAboveTheRowInWork", Move::down, 2, {1}, kFive, {1}},
        MoveCase{"DownOnTheFirstRow", Move::down, 2, {0}, {"f1", "f0", "f2", "f3", "f4"}, {1}},
        MoveCase{"DownBelowTheRowInWork", Move::down, 2, {3}, {"f0", "f1", "f2", "f4", "f3"}, {4}},
        MoveCase{"DownMovesTheCurrentOfSeveralSelected",
                 Move::down,
                 2,
                 {0, 3},
                 {"f0", "f1", "f2", "f4", "f3"},
                 {4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueueEditTest, UpAndDownOnAnEmptyQueueDoNothing) {
  editor_->move_up();
  editor_->move_down();
  EXPECT_EQ(queue_->row_count(), 0);
}

TEST_F(QueueEditTest, DraggingIsRefusedFromAndOntoTheRowInWork) {
  // No rows are queued: the answer comes from the two indices and active_row, not from the queue's
  // contents.
  rc_->book().active_row = 2;
  struct {
    int from, to;
    bool ok;
  } cases[] = {{2, 0, false},
               {0, 2, false},
               {2, 2, false},
               {0, 1, true},
               {4, 3, true},
               {1, 0, true},
               // across the row in work: it would end up at another index
               {1, 4, false},
               {4, 0, false}};
  // Moving 1 to 4 takes a row from above row 2 and puts it below, so the row in work would slide
  // to index 1. Moving 0 to 1 or 4 to 3 stays on one side and shifts nothing across it.
  for (const auto& c : cases)
    EXPECT_EQ(editor_->may_move_row(c.from, c.to), c.ok) << c.from << "->" << c.to;
}

// A real drag with the mouse on the grid: press on a row, move over another
// one, let go.
struct DragCase {
  const char* name;
  int active;  // active_row
  int from;    // the row pressed
  int over;    // the row let go over; 5 is below the last row
  QStringList after;
  QList<int> selected_after;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class QueueDragTest : public QueueEditTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(QueueDragTest, DraggingARowInTheGridMovesItOrNothing) {
  const DragCase& c = GetParam();
  queue_rows(5);
  rc_->book().active_row = c.active;
  grid_->show();
  // Row positions are only reliable once the window is on screen and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(grid_.get()));
  QWidget* surface = grid_->viewport();
  // For a row number past the end this gives a point 20 pixels below the last row, in the empty
  // part of the grid.
  const auto centre_of = [&](int row) {
    if (row >= queue_->row_count()) {
      const QRect last = grid_->visualRect(model_->index(queue_->row_count() - 1, COL_FILENAME));
      return QPoint(last.center().x(), last.bottom() + 20);
    }
    return grid_->visualRect(model_->index(row, COL_FILENAME)).center();
  };
  // The point below the rows must still lie in the viewport, or that case would test a drag that
  // leaves the grid.
  ASSERT_LT(centre_of(5).y(), surface->height());
  // Both points are taken before the press, since the rows may change places while the mouse
  // moves.
  const QPoint start = centre_of(c.from), end = centre_of(c.over);
  QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, start);
  // In steps, as a hand moves it.
  for (int i = 1; i <= 4; ++i) QTest::mouseMove(surface, start + (end - start) * i / 4);
  QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, end);
  QCoreApplication::processEvents();

  EXPECT_EQ(names(), c.after);
  EXPECT_EQ(selected(), c.selected_after);
  EXPECT_EQ(rc_->book().active_row, c.active);
  // The number column shows the position and does not travel with the row: it must read 1 to 5
  // after a move as well as after a refusal.
  for (int r = 0; r < 5; ++r) EXPECT_EQ(model_->cell(r, COL_NR), QString::number(r + 1));
}

// Letting go below the last row puts the row at index 4, the same as letting go over row 4. With
// no active_row the whole list is open, so row 0 can go to the end in one drag. After a refusal
// the pressed row is the only one selected: the drag must not stretch the selection over the rows
// it passes, as the grid's extended selection mode otherwise allows.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueueDragTest,
    ::testing::Values(DragCase{"DownOneRow", 2, 3, 4, {"f0", "f1", "f2", "f4", "f3"}, {4}},
                      DragCase{"UpOneRow", 2, 1, 0, {"f1", "f0", "f2", "f3", "f4"}, {0}},
                      DragCase{"BelowTheLastRow", 2, 3, 5, {"f0", "f1", "f2", "f4", "f3"}, {4}},
                      DragCase{"OntoTheRowInWork", 2, 0, 2, kFive, {0}},
                      DragCase{"TheRowInWork", 2, 2, 0, kFive, {2}},
                      DragCase{"AcrossTheRowInWork", 2, 1, 4, kFive, {1}},
                      DragCase{
                          "FirstToLastBetweenRuns", -1, 0, 4, {"f1", "f2", "f3", "f4", "f0"}, {4}},
                      DragCase{"BackOntoItself", -1, 1, 1, kFive, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// Moving the mouse with the button held but without a row under the press
// (the empty area below the rows) selects and moves nothing.
TEST_F(QueueEditTest, DraggingFromBelowTheRowsMovesNothing) {
  queue_rows(3);
  grid_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(grid_.get()));
  QWidget* surface = grid_->viewport();
  const QRect last = grid_->visualRect(model_->index(2, COL_FILENAME));
  const QPoint start(last.center().x(), last.bottom() + 30);
  // The press has to land inside the grid but under the rows; outside the viewport it would prove
  // nothing.
  ASSERT_LT(start.y(), surface->height());
  QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, start);
  // The pointer then passes over real rows with the button held, which must not be taken as a drag
  // of one of them.
  QTest::mouseMove(surface, last.center());
  QTest::mouseMove(surface, grid_->visualRect(model_->index(0, COL_FILENAME)).center());
  QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier,
                      grid_->visualRect(model_->index(0, COL_FILENAME)).center());
  EXPECT_EQ(names(), QStringList({"f0", "f1", "f2"}));
}

// ---------------------------------------------------------------- keys, mouse, menu

void mouse_move_over(QWidget* w) {
  // A move without a button held, sent directly to the widget, so it is handled before the
  // function returns and does not depend on the real pointer or a visible window.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &move);
}

TEST_F(QueueEditTest, MouseMovementEnablesTheEntriesByRowCount) {
  // This is the entry that opens the submenu; disabling it puts Up and Down out of reach together.
  QAction* move_file = editor_->menu()->findChild<QMenu*>("move_menu")->menuAction();
  mouse_move_over(grid_->viewport());
  for (QAction* a : {move_file, action("delete_selected_action"), action("delete_all_action")})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  queue_rows(1);
  mouse_move_over(grid_->viewport());
  for (QAction* a : {move_file, action("delete_selected_action"), action("delete_all_action")})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

  // Another widget (the "Delete" button) can report movement too.
  QWidget button;
  // The editor now refreshes its entries on movement over this widget as well as over the grid.
  editor_->watch_mouse_moves(&button);
  // Emptying the queue is not what disables the entries; the movement reported by the button in
  // the next step is.
  queue_->clear();
  mouse_move_over(&button);
  EXPECT_FALSE(action("delete_all_action")->isEnabled());
}

TEST_F(QueueEditTest, DeleteKeyRunsDeleteSelectedOnlyWhileTheEntryIsEnabled) {
  mouse_move_over(grid_->viewport());  // empty queue: entries disabled
  // Adding rows does not enable the entries by itself. They still reflect the empty queue, so the
  // first Delete key press must leave all three rows.
  queue_rows(3);
  select({1});
  QTest::keyClick(grid_.get(), Qt::Key_Delete);
  EXPECT_EQ(names(), QStringList({"f0", "f1", "f2"}));

  // With rows present, this movement enables the entry, and the same key press now deletes f1.
  mouse_move_over(grid_->viewport());
  select({1});
  QTest::keyClick(grid_.get(), Qt::Key_Delete);
  EXPECT_EQ(names(), QStringList({"f0", "f2"}));
}

TEST_F(QueueEditTest, CtrlAWithCtrlAloneSelectsEveryRow) {
  queue_rows(4);
  // Starting from one selected row makes a refused shortcut visible: the selection must still be
  // just row 1 after Ctrl+Shift+A and Ctrl+Alt+A.
  select({1});
  QTest::keyClick(grid_.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(selected(), QList<int>{1});
  QTest::keyClick(grid_.get(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(selected(), QList<int>{1});
  QTest::keyClick(grid_.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(selected(), QList<int>({0, 1, 2, 3}));
}

TEST_F(QueueEditTest, MenuHasItsEntriesInTheLanguageInForce) {
  QMenu* menu = editor_->menu();
  EXPECT_EQ(menu->objectName(), "queue_menu");
  QStringList top;
  // Separators carry no text, so a dash marks their places and the grouping is checked along with
  // the order.
  for (QAction* a : menu->actions()) top << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(top, QStringList({"Move File", "-", "Delete Selected", "Delete All", "-",
                              "Copy download link", "Copy delete link", "Open download page"}));
  // Up and Down belong to the submenu and so do not appear in the list above.
  EXPECT_EQ(action("move_up_action")->text(), "Up");
  EXPECT_EQ(action("move_down_action")->text(), "Down");

  apply_german_texts();
  // The menu already exists when the language changes, so its captions have to be set again from
  // the new texts.
  editor_->apply_captions();
  EXPECT_EQ(action("delete_selected_action")->text(), msg(Msg::QueueDeleteSelected));
  EXPECT_EQ(action("delete_all_action")->text(), msg(Msg::QueueDeleteAll));
  EXPECT_EQ(menu->findChild<QMenu*>("move_menu")->title(), msg(Msg::QueueMove));
  EXPECT_EQ(action("move_up_action")->text(), msg(Msg::QueueUp));
  EXPECT_EQ(action("move_down_action")->text(), msg(Msg::QueueDown));
  // Guards the comparisons above: if the German table had not taken effect, both sides would be
  // English and still agree.
  EXPECT_NE(msg(Msg::QueueUp), "Up");
  // The texts are shared by the whole test program, so English is put back for whatever runs next.
  apply_english_texts();
}

TEST_F(QueueEditTest, TheDeleteButtonOpensTheMenuWithFreshEntriesAndTheEntriesWork) {
  queue_rows(3);
  mouse_move_over(grid_->viewport());
  // The entries were enabled for three rows. Emptying the queue without moving the mouse leaves
  // them out of date, so the button has to refresh them itself before it opens the menu.
  queue_->clear();
  editor_->popup_delete_menu(QPoint(40, 40));
  // The menu opens without blocking; otherwise the test could not go on to look at it.
  EXPECT_TRUE(editor_->menu()->isVisible());
  EXPECT_FALSE(action("delete_selected_action")->isEnabled());
  editor_->menu()->hide();

  // It is the queue's context menu too.
  QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                grid_->viewport()->mapToGlobal(QPoint(5, 5)));
  // The right click goes to the viewport, the part of the grid that receives the mouse.
  QCoreApplication::sendEvent(grid_->viewport(), &right_click);
  EXPECT_TRUE(editor_->menu()->isVisible());
  editor_->menu()->hide();

  queue_rows(3);
  // The entries were last set for an empty queue; this movement enables them before they are
  // triggered.
  mouse_move_over(grid_->viewport());
  // Row 2 may move up to 1 because the row in work is row 0; a second Up would be refused.
  rc_->book().active_row = 0;
  select({2});
  action("move_up_action")->trigger();
  EXPECT_EQ(names(), QStringList({"f0", "f2", "f1"}));
  action("delete_selected_action")->trigger();  // the moved row, still selected
  EXPECT_EQ(names(), QStringList({"f0", "f1"}));
  action("delete_all_action")->trigger();
  EXPECT_EQ(queue_->row_count(), 0);
  EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::AbortDone));
}

// ---------------------------------------------------------------- drops

class DropTest : public QueueEditTest {
 protected:
  void intake(const QString& path) override {
    // The path is logged before the throw, so the log also names the file at which the intake
    // failed.
    QueueEditTest::intake(path);
    if (path == throw_on_) throw std::runtime_error("cannot read " + path.toStdString());
  }

  QString make_file(const QString& name) {
    const QString path = dir_.path() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path;
  }

  // Drags `urls` over the queue and drops them, the way the file manager does.
  Qt::DropAction drop(const QList<QUrl>& urls, Qt::DropActions offered = Qt::CopyAction,
                      bool* accepted = nullptr, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // Lives on the stack: both events point to it and are handled within this function.
    QMimeData mime;
    mime.setUrls(urls);
    QWidget* vp = grid_->viewport();
    QDragEnterEvent enter(QPoint(10, 10), offered, &mime, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(vp, &enter);
    QDropEvent ev(QPointF(10, 10), offered, &mime, Qt::LeftButton, keys);
    // Read before the event is sent, since the handler may change the action; a test can then
    // compare what was proposed with what was chosen.
    proposed_ = ev.proposedAction();
    QCoreApplication::sendEvent(vp, &ev);
    // Counts as accepted only if both the enter and the drop were. The drop is sent even after a
    // refused enter, so the target has to refuse it on its own account.
    if (accepted) *accepted = enter.isAccepted() && ev.isAccepted();
    return ev.dropAction();
  }

  QString throw_on_;
  Qt::DropAction proposed_ = Qt::IgnoreAction;
};

TEST_F(DropTest, FilesAndAFolderReachTheIntakeInDropOrder) {
  EXPECT_TRUE(grid_->viewport()->acceptDrops());
  const QString a = make_file("a.bin"), b = make_file("b.bin"), c = make_file("c.bin");
  QDir(dir_.path()).mkdir("folder");
  const QString folder = dir_.path() + "/folder";
  QSignalSpy dropped(editor_->drop_target(), &FileDrop::dropped);
  bool accepted = false;
  const Qt::DropAction act =
      drop({QUrl::fromLocalFile(c), QUrl::fromLocalFile(folder), QUrl("http://example.invalid/x"),
            QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)},
           Qt::MoveAction | Qt::CopyAction, &accepted, Qt::ShiftModifier);
  EXPECT_TRUE(accepted);
  // Never a move, even when the user asks for one: the file manager must not
  // delete the user's files.
  ASSERT_EQ(proposed_, Qt::MoveAction);
  EXPECT_EQ(act, Qt::CopyAction);
  ASSERT_EQ(dropped.size(), 1);
  // Five addresses were dropped; the web address is left out, which leaves two files before or
  // after it, the folder and one more: four.
  EXPECT_EQ(dropped[0][1].toInt(), 4);
  // Intake may go on after the drop event has returned, so the log is waited for and not read at
  // once.
  ASSERT_TRUE(wait_for([&] { return intake_log_.size() == 4; }, 5000));
  EXPECT_EQ(intake_log_, QStringList({c, folder, a, b}));
}

TEST_F(DropTest, AnIntakeErrorEndsTheLoopAndReachesTheErrorDisplay) {
  const QString a = make_file("a.bin"), b = make_file("b.bin"), c = make_file("c.bin");
  throw_on_ = b;
  drop({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)});
  ASSERT_TRUE(wait_for([&] { return !shown_errors_.isEmpty(); }, 5000));
  // Gives c.bin time to arrive if the loop had wrongly gone on after the error.
  QTest::qWait(50);
  EXPECT_EQ(intake_log_, QStringList({a, b}));
  // The display gets the exception's own text, and gets it once.
  EXPECT_EQ(shown_errors_, QStringList{"cannot read " + b});
}

// While a drag that the queue would take hovers, the grid shows it (and
// draws it: a frame and the text); a drag it would refuse shows nothing, and
// leaving or dropping takes the sign away.
TEST_F(DropTest, TheGridShowsThatItWillTakeAHoveringDrag) {
  grid_->resize(300, 200);
  const QString a = make_file("a.bin");
  QWidget* vp = grid_->viewport();
  struct Case {
    const char* what;
    QList<QUrl> urls;
    Qt::DropActions offered;
    bool shows;
  } cases[] = {{"a local file", {QUrl::fromLocalFile(a)}, Qt::CopyAction, true},
               {"a web address", {QUrl("http://example.invalid/a")}, Qt::CopyAction, false},
               {"a move only", {QUrl::fromLocalFile(a)}, Qt::MoveAction, false}};
  // The grid's look without a drag, against which each case is compared.
  const QImage idle = vp->grab().toImage();
  for (const Case& k : cases) {
    QMimeData mime;
    mime.setUrls(k.urls);
    QDragEnterEvent enter(QPoint(10, 10), k.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &enter);
    EXPECT_EQ(grid_->drop_hover(), k.shows) << k.what;
    QDragMoveEvent move(QPoint(40, 30), k.offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(vp, &move);
    // A move within the grid must neither drop the sign for a good drag nor raise it for a refused
    // one.
    EXPECT_EQ(grid_->drop_hover(), k.shows) << k.what;
    // The flag alone does not show that anything is drawn, so the picture itself has to differ
    // from the idle one exactly when the drag would be taken.
    EXPECT_EQ(vp->grab().toImage() != idle, k.shows) << k.what << ": drawn";
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(vp, &leave);
    EXPECT_FALSE(grid_->drop_hover()) << k.what;
  }
  // A drop ends the drag without a leave event, so the drop has to clear the sign itself.
  drop({QUrl::fromLocalFile(a)});
  EXPECT_FALSE(grid_->drop_hover());
}

TEST_F(DropTest, DropsWithoutLocalFilesOrAMoveOnlyOfferAreRefused) {
  bool accepted = true;
  drop({QUrl("http://example.invalid/a")}, Qt::CopyAction, &accepted);
  EXPECT_FALSE(accepted);
  // The file is a good one; it is refused because the source offers a move only and the queue
  // takes copies only.
  drop({QUrl::fromLocalFile(make_file("a.bin"))}, Qt::MoveAction, &accepted);
  EXPECT_FALSE(accepted);
  // Time for a path wrongly handed on to reach the intake before the log is checked.
  QTest::qWait(20);
  EXPECT_TRUE(intake_log_.isEmpty());
}

TEST_F(DropTest, WithoutFoldersOnlyExistingFilesArePassedOn) {
  FileDrop* target = editor_->drop_target();
  target->set_allow_folders(false);
  const QString a = make_file("a.bin");
  QDir(dir_.path()).mkdir("folder");
  const QString folder = dir_.path() + "/folder", gone = dir_.path() + "/gone.bin";
  QSignalSpy refused(target, &FileDrop::folder_not_allowed);
  // Of the three, only a.bin is an existing file. The folder and the missing file are each
  // reported through folder_not_allowed, in the order they were dropped.
  drop({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(a), QUrl::fromLocalFile(gone)});
  EXPECT_EQ(target->files(), QStringList{a});
  EXPECT_EQ(target->file_count(), 1);
  ASSERT_EQ(refused.size(), 2);
  EXPECT_EQ(refused[0][0].toString(), folder);
  EXPECT_EQ(refused[1][0].toString(), gone);
}

TEST_F(DropTest, ADisabledOrUnhookedTargetTakesNoDrops) {
  FileDrop* target = editor_->drop_target();
  const QString a = make_file("a.bin");
  target->set_enabled(false);
  EXPECT_FALSE(grid_->viewport()->acceptDrops());
  bool accepted = true;
  drop({QUrl::fromLocalFile(a)}, Qt::CopyAction, &accepted);
  EXPECT_FALSE(accepted);
  target->set_enabled(true);
  // Without a destination the target also gives up its enabled state and stops the viewport from
  // accepting drops.
  target->set_destination(nullptr);
  EXPECT_FALSE(grid_->viewport()->acceptDrops());
  EXPECT_FALSE(target->enabled());
  target->set_enabled(true);  // no destination: nothing happens
  EXPECT_FALSE(target->enabled());
  drop({QUrl::fromLocalFile(a)}, Qt::CopyAction, &accepted);
  // The events still go to the viewport, so this also shows that the former destination no longer
  // reacts to them.
  EXPECT_FALSE(accepted);
  QTest::qWait(20);
  EXPECT_TRUE(intake_log_.isEmpty());
}

}  // namespace

// ---------------------------------------------------------------- one row's links

namespace links {

using vx::test::RecordingShell;

TEST_F(QueueEditTest, AFinishedRowsLinksAreCopiedOneAtATime) {
  QStringList opened;
  // Takes the place of the real shell, so opening a page only adds its address to the list. The
  // shell keeps a pointer to this local list and must be removed before the test ends.
  Shell::install(std::make_unique<RecordingShell>(&opened));
  queue_rows(3);
  // Row 1 finished with links, row 2 was refused, row 0 waits.
  queue_->set_links(1, "http://d/one", "http://d/delete/one");
  queue_->set_progress(1, 100);
  queue_->set_refused(2);
  grid_->show();

  const struct {
    int row;
    bool enabled;
  } rows[] = {{0, false}, {1, true}, {2, false}};
  for (const auto& c : rows) {
    SCOPED_TRACE(c.row);
    select({c.row});
    // Opening the menu brings its entries up to date for the row just selected.
    editor_->popup_delete_menu(QPoint(10, 10));
    editor_->menu()->hide();
    for (const char* name :
         {"copy_download_link_action", "copy_delete_link_action", "open_download_page_action"}) {
      // A missing action stops the test here, before the next line would use a null pointer.
      ASSERT_NE(action(name), nullptr) << name;
      EXPECT_EQ(action(name)->isEnabled(), c.enabled) << name;
    }
    // Even when triggered, a row without links copies and opens nothing.
    QGuiApplication::clipboard()->setText("stale");
    // Cleared for each row, so that a message seen below comes from this round and not from the
    // one before.
    view_.panels[Panel::Status].clear();
    action("copy_download_link_action")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.enabled ? "http://d/one" : "stale");
    EXPECT_EQ(view_.panels[Panel::Status],
              c.enabled ? "Download link copied to the clipboard" : "");
    action("copy_delete_link_action")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.enabled ? "http://d/delete/one" : "stale");
    action("open_download_page_action")->trigger();
  }
  // The page entry was triggered for three rows, but only the finished row 1 may have opened
  // anything.
  EXPECT_EQ(opened, QStringList{"http://d/one"});

  // A double click on the finished row copies its download link and says so.
  QGuiApplication::clipboard()->setText("stale");
  view_.panels[Panel::Status].clear();
  // Sends the four events Qt delivers for a double click: press, release, double click, release.
  // The release events carry no held button, as with a real mouse.
  const auto double_click = [&](int row) {
    const QPointF at = grid_->visualRect(model_->index(row, COL_FILENAME)).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, grid_->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(grid_->viewport(), &event);
    }
  };
  // Row 0 is still waiting and has no link, so the clipboard keeps its old text.
  double_click(0);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "stale");
  double_click(1);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://d/one");
  EXPECT_EQ(view_.panels[Panel::Status], "Download link copied to the clipboard");

  apply_german_texts();
  editor_->apply_captions();
  EXPECT_EQ(action("copy_download_link_action")->text(), "Download-Link kopieren");
  EXPECT_EQ(action("open_download_page_action")->text(), "Download-Seite öffnen");
  // Takes the recording shell out while the list it writes to still exists.
  Shell::install(nullptr);
}

}  // namespace links
