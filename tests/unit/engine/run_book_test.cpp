// Where editing the queue meets a run: rows deleted or moved around the row in
// work, in both queue modes. The run control keeps the row in work, the row
// the next start takes and the totals behind the percent panel right. No
// worker runs here: the run's state is set up as a run leaves it.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTemporaryDir>
#include <functional>

#include "engine/progress_math.h"
#include "engine/run_control.h"
#include "engine/upload_queue.h"
#include "settings/settings.h"
#include "support/print_qt.h"
#include "support/run_support.h"
#include "text/language.h"

namespace {

class RunBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale::c());
    apply_english_texts();
    ASSERT_TRUE(dir_.isValid());
    app_dir = dir_.path() + "/";
    settings_.general.save_queue = false;
    settings_.upload.file_on_top = false;
    rc_ = std::make_unique<RunControl>(&queue_, &view_, settings_, 400);
  }
  void TearDown() override {
    rc_.reset();
    settings_.upload.file_on_top = false;
  }

  // Rows named `first`, the letter after it, ... of the given sizes in KB.
  void add_rows(const QList<int>& kb, char first = 'a') {
    for (int i = 0; i < kb.size(); ++i)
      queue_row_as_intake(queue_, "/q/" + QString(QChar(first + i)), kb[i]);
  }
  QString names() const {
    QString s;
    for (int r = 0; r < queue_.row_count(); ++r) s += queue_.row(r).name.right(1);
    return s;
  }
  QString name_at(int row) const {
    return row >= 0 && row < queue_.row_count() ? queue_.row(row).name : QString("-");
  }
  // What panel 3 shows at the next progress update of the file in work.
  QString percent_panel() const {
    return percent_panel_text(queue_.row_count(), 0, rc_->run_done_kb() + rc_->current_sent_kb(),
                              rc_->queue_total_kb());
  }

  QTemporaryDir dir_;
  UploadQueue queue_;
  RecordingView view_;
  Settings settings_;
  std::unique_ptr<RunControl> rc_;
};

// A run as it stands: rows of these sizes; `finished` of them finished (and
// counted as done), `active` in work with `sent_kb` of it sent while
// `running`. `gone_kb`: finished rows that mode "1" already took out of the
// queue (they stay in both sums). `first`: the first row's name.
struct Setup {
  const char* mode;
  QList<int> kb;
  QList<int> finished;
  int active;
  bool running;
  int sent_kb;
  int gone_kb;
  char first = 'a';
};

struct EditCase {
  const char* name;
  Setup at;
  std::function<void(RunControl&)> edit;
  QString left;     // the names left, in order
  QString in_work;  // name at active_row afterwards ("-": none)
  QString next;     // the name taken after the row in work ("-": none)
  bool aborted;     // the run stopped
  double total_kb, done_kb;
  QString percent;  // panel 3 at the next update
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditDuringRun : public RunBookTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditDuringRun, KeepsTheRowInWorkTheNextRowAndTheTotals) {
  const EditCase& c = GetParam();
  settings_.upload.file_on_top = Flag::from_text(c.at.mode);
  add_rows(c.at.kb, c.at.first);
  RunControl::Book& b = rc_->book();
  b.queue_total_bytes += qint64(c.at.gone_kb) * 1024;
  b.run_done_bytes += qint64(c.at.gone_kb) * 1024;
  for (int r : c.at.finished) {
    queue_.set_progress(r, 100);
    b.run_done_bytes += queue_.size(r);
  }
  b.active_row = c.at.active;
  b.uploading = c.at.running;
  b.posting = c.at.running;
  if (c.at.running) {
    b.current_sent_bytes = qint64(c.at.sent_kb) * 1024;
    queue_.set_progress(c.at.active, 50);
  }

  c.edit(*rc_);

  EXPECT_EQ(names(), c.left);
  EXPECT_EQ(name_at(rc_->active_row()), c.in_work);
  EXPECT_EQ(!rc_->uploading() && c.at.running, c.aborted);
  EXPECT_DOUBLE_EQ(rc_->queue_total_kb(), c.total_kb);
  EXPECT_DOUBLE_EQ(rc_->run_done_kb(), c.done_kb);
  EXPECT_EQ(percent_panel(), c.percent);
  // A run still going takes its next row once the row in work is through.
  if (rc_->uploading()) queue_.set_progress(rc_->active_row(), 100);
  EXPECT_EQ(name_at(rc_->next_row()), c.next);
}

const auto remove = [](QList<int> rows) {
  return [rows](RunControl& rc) { rc.remove_rows(rows); };
};
const auto move = [](int from, int to, bool moves) {
  return [=](RunControl& rc) { EXPECT_EQ(rc.move_row(from, to), moves); };
};

// Sizes 100, 200, 300, 400 KB: a and b finished, c in work with 150 KB sent.
const Setup kMode0{"0", {100, 200, 300, 400}, {0, 1}, 2, true, 150, 0};
// Mode "1": a and b (300 KB) finished and left the queue; c in work.
const Setup kMode1{"1", {300, 400, 500}, {}, 0, true, 150, 300, 'c'};
// Mode "1" after a run in mode "0": a and b finished and still queued.
const Setup kMode1Kept{"1", {100, 200, 300, 400}, {0, 1}, 2, true, 150, 0};
// A run that ended normally in mode "0" on c; d was added afterwards.
const Setup kEnded{"0", {100, 200, 300, 400}, {0, 1, 2}, 2, false, 0, 0};

INSTANTIATE_TEST_SUITE_P(Cases, EditDuringRun,
                         ::testing::Values(
                             // The running row goes: the run stops, d slides in and is sent next;
                             // what was sent of c counts no more.
                             EditCase{"Mode0DeleteTheRunningRow", kMode0, remove({2}), "abd", "d",
                                      "d", true, 700, 300, "43 %"},
                             EditCase{"Mode0DeleteAFinishedRowAbove", kMode0, remove({0}), "bcd",
                                      "c", "d", false, 900, 200, "39 %"},
                             EditCase{"Mode0DeleteBothFinishedRows", kMode0, remove({1, 0}), "cd",
                                      "c", "d", false, 700, 0, "21 %"},
                             EditCase{"Mode0DeleteAWaitingRowBelow", kMode0, remove({3}), "abc",
                                      "c", "-", false, 600, 300, "75 %"},
                             EditCase{"Mode0DeleteAllButTheRunningRow", kMode0, remove({0, 1, 3}),
                                      "c", "c", "-", false, 300, 0, "0 %"},
                             EditCase{"Mode1DeleteTheRunningRow", kMode1, remove({0}), "de", "d",
                                      "d", true, 1200, 300, "25 %"},
                             EditCase{"Mode1DeleteAWaitingRow", kMode1, remove({2}), "cd", "c", "d",
                                      false, 1000, 300, "45 %"},
                             EditCase{"Mode1DeleteAFinishedRowKeptFromMode0", kMode1Kept,
                                      remove({0}), "bcd", "c", "d", false, 900, 200, "39 %"},
                             EditCase{"Mode1DeleteEveryFinishedRowKeptFromMode0", kMode1Kept,
                                      remove({0, 1}), "cd", "c", "d", false, 700, 0, "21 %"},
                             // After a normal end: the finished rows go and the next start
                             // still takes d, the one row not sent.
                             EditCase{"EndedDeleteFinishedRows", kEnded, remove({0, 1}), "cd", "c",
                                      "d", false, 700, 300, "43 %"},
                             EditCase{"EndedDeleteTheRowTakenLast", kEnded, remove({2}), "abd", "b",
                                      "d", false, 700, 300, "43 %"},
                             // Moves: never the running row, never across it, never into its place.
                             EditCase{"MoveBelowTheRunningRow", kMode0, move(3, 2, false), "abcd",
                                      "c", "d", false, 1000, 300, "45 %"},
                             EditCase{"MoveTheRunningRow", kMode0, move(2, 0, false), "abcd", "c",
                                      "d", false, 1000, 300, "45 %"},
                             EditCase{"MoveAcrossTheRunningRow", kMode0, move(1, 3, false), "abcd",
                                      "c", "d", false, 1000, 300, "45 %"},
                             EditCase{"MoveAboveTheRunningRow", kMode0, move(1, 0, true), "bacd",
                                      "c", "d", false, 1000, 300, "45 %"},
                             EditCase{"Mode1MoveAmongTheWaitingRows", kMode1, move(2, 1, true),
                                      "ced", "c", "e", false, 1500, 300, "30 %"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunBookTest, TheTotalFollowsEveryRowAddedAndDeleted) {
  add_rows({100, 200});
  queue_.append_rows({QueueRow{"/q/x", "x", 300 * 1024, 0, {}}, QueueRow{"/q/y", "y", 1, 0, {}}});
  EXPECT_EQ(rc_->book().queue_total_bytes, 600 * 1024 + 1);
  rc_->remove_rows({3, 0});
  EXPECT_EQ(rc_->book().queue_total_bytes, 500 * 1024);
  rc_->remove_rows({0, 1});
  EXPECT_EQ(rc_->book().queue_total_bytes, 0);
  EXPECT_EQ(rc_->active_row(), -1);
}

// A refused account stops the run but keeps the queue: the rows stay in the
// sums, and the next start takes the row in work again.
TEST_F(RunBookTest, ARefusedAccountKeepsTheRowsAndTheSums) {
  add_rows({100, 200, 300});
  queue_.set_progress(0, 100);
  rc_->book().run_done_bytes = 100 * 1024;
  rc_->book().active_row = 1;
  rc_->book().uploading = true;
  rc_->account_state_error();
  EXPECT_FALSE(rc_->uploading());
  EXPECT_EQ(queue_.row_count(), 3);
  EXPECT_EQ(rc_->book().queue_total_bytes, 600 * 1024);
  EXPECT_EQ(rc_->book().run_done_bytes, 100 * 1024);
  EXPECT_EQ(rc_->next_row(), 1);
}

}  // namespace
