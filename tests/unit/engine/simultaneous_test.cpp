// Several uploads at once ([upload] simultaneous) against the local service:
// the files in flight together, what each of them reports, and what Abort,
// Pause now, a failure and edits of the queue do to all of them.
#include <QDir>
#include <QMap>

#include "engine/queue_saver.h"
#include "run_fixture.h"

namespace {

class SimultaneousRun : public EngineRun {
 protected:
  void SetUp() override {
    EngineRun::SetUp();
    settings_.general.save_queue = true;
    settings_.upload.simultaneous = 4;
  }

  // Uploads the service is reading right now (each has its part file).
  int uploads_in_flight() const {
    return QDir(service_->root() + "/incoming").entryList(QDir::Files).size();
  }
  // `count` files, the first `slow` of them read slowly by the service, so
  // that they are all in flight together for a while.
  QStringList add_files(int count, qint64 bytes) {
    QStringList paths;
    for (int i = 0; i < count; ++i)
      paths << add_file(QString("f%1.bin").arg(i), bytes + i);
    return paths;
  }
  void start_with_slow_uploads(int slow) {
    service_->fault("upload", "slow", "rate=40000", slow);
    rc_->start_upload_run();
  }
  bool wait_in_flight(int n) {
    return wait_for(
        [&] { return uploads_in_flight() == n && rc_->rows_in_work().size() == n; }, 60000);
  }
  // What the next start would restore.
  QStringList saved_queue() {
    rc_->flush_saved_queue();
    return QueueSaver::saved_lines();
  }
  // Each file went up whole exactly once (a cut upload never reaches the
  // service whole), and each queued file's row holds the link to its bytes.
  void expect_each_up_once(const QStringList& paths) {
    QMap<QByteArray, int> whole;
    for (const auto& up : requests("upload"))
      if (up["complete"].toBool() && up["status"].toInt() == 200)
        whole[up["file_sha256"].toString().toLatin1()] += 1;
    for (const QString& path : paths) {
      SCOPED_TRACE(path.toStdString());
      EXPECT_EQ(whole.value(file_sha(path)), 1);
      const int row = queue_->find_path(path);
      ASSERT_GE(row, 0);
      EXPECT_EQ(queue_->progress(row), 100);
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(vx::test::http_get(queue_->download_link(row)), f.readAll());
    }
    int recorded = 0;
    for (const auto& h : view_.history) recorded += paths.contains(h.path);
    EXPECT_EQ(recorded, paths.size());
    EXPECT_EQ(view_.history.size(), paths.size());
  }
};

// With N = 1 nothing changes: one file at a time, finished in the queue's
// order; with N = 4 four go at once. Every file is up once either way, the
// history has each file once, and the saved queue is empty at the end.
TEST_F(SimultaneousRun, OneOrFourAtOnceEachFileGoesUpOnce) {
  for (const int at_once : {1, 4}) {
    SCOPED_TRACE(at_once);
    settings_.upload.simultaneous = at_once;
    queue_->clear();
    rc_->all_rows_deleted();
    rc_->restart_from_top_if_empty();
    view_.history.clear();
    service_->reset();
    QStringList paths;
    // The first four are read slowly by the service: long enough in flight
    // to be seen there together.
    const qint64 sizes[] = {300000, 70000, 250000, 123456, 1, 1000, 5, 4096};
    for (int i = 0; i < 8; ++i)
      paths << add_file(QString("n%1-%2.bin").arg(at_once).arg(i), sizes[i]);
    start_with_slow_uploads(at_once);
    ASSERT_TRUE(wait_in_flight(at_once));
    ASSERT_TRUE(wait_run_end()) << view_.panels[Panel::Status].toStdString();
    expect_each_up_once(paths);
    EXPECT_TRUE(saved_queue().isEmpty());
    if (at_once == 1) {
      QStringList order;
      for (const auto& h : view_.history) order << h.path;
      EXPECT_EQ(order, paths);
    }
  }
}

// Pause now cuts all four files in flight: each row waits again at 0 %,
// every file stays in the saved queue, nothing is stored; Resume sends them.
TEST_F(SimultaneousRun, PauseNowCutsEveryFileInFlightAndResumeSendsThemAgain) {
  const QStringList paths = add_files(6, 400000);
  start_with_slow_uploads(4);
  ASSERT_TRUE(wait_in_flight(4));
  // The four rows in flight are in work, the two others wait.
  const QList<int> in_work = rc_->rows_in_work();
  for (int row = 0; row < queue_->row_count(); ++row)
    EXPECT_EQ(queue_->state(row), in_work.contains(row) ? RowState::InWork : RowState::Waiting)
        << row;
  rc_->pause_upload(true);
  EXPECT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }, 30000));
  for (int row = 0; row < queue_->row_count(); ++row) {
    EXPECT_EQ(queue_->progress(row), 0) << row;
    EXPECT_EQ(queue_->state(row), RowState::Waiting) << row;
  }
  EXPECT_EQ(saved_queue(), paths);
  pump_for(kReconnectMs * 3);  // no retry and no lane starts while paused
  EXPECT_EQ(rc_->worker_threads()->live(), 0);
  EXPECT_TRUE(QDir(service_->root() + "/files").entryList(QDir::Files).isEmpty());
  EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::Paused));

  rc_->resume_upload();
  ASSERT_TRUE(wait_run_end()) << view_.panels[Panel::Status].toStdString();
  expect_each_up_once(paths);
  for (int row = 0; row < queue_->row_count(); ++row)
    EXPECT_EQ(queue_->state(row), RowState::Finished) << row;
  EXPECT_TRUE(saved_queue().isEmpty());
}

// Abort stops all four; the next start sends every unfinished file, the
// aborted ones among them, and none twice.
TEST_F(SimultaneousRun, AbortStopsEveryFileInFlightAndTheNextStartSendsThemAll) {
  const QStringList paths = add_files(6, 400000);
  start_with_slow_uploads(4);
  ASSERT_TRUE(wait_in_flight(4));
  rc_->abort_upload();
  EXPECT_FALSE(rc_->uploading());
  EXPECT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }, 30000));
  EXPECT_TRUE(rc_->rows_in_work().isEmpty());
  for (int row = 0; row < queue_->row_count(); ++row) EXPECT_EQ(queue_->progress(row), 0) << row;
  EXPECT_EQ(saved_queue(), paths);
  pump_for(kReconnectMs * 3);
  EXPECT_EQ(rc_->worker_threads()->live(), 0);

  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end()) << view_.panels[Panel::Status].toStdString();
  expect_each_up_once(paths);
}

// Pause (after the current files) lets the four in flight finish and
// starts no other until Resume.
TEST_F(SimultaneousRun, PauseLetsTheFilesInFlightFinish) {
  const QStringList paths = add_files(6, 100000);
  start_with_slow_uploads(4);
  ASSERT_TRUE(wait_in_flight(4));
  rc_->pause_upload(false);
  ASSERT_TRUE(wait_for([&] { return view_.history.size() == 4; }, 60000));
  EXPECT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }, 30000));
  pump_for(kReconnectMs * 3);
  EXPECT_EQ(requests("upload").size(), 4);
  EXPECT_EQ(saved_queue(), paths.mid(4));
  rc_->resume_upload();
  ASSERT_TRUE(wait_run_end()) << view_.panels[Panel::Status].toStdString();
  expect_each_up_once(paths);
}

// A file whose upload fails waits for its own next try (here an hour
// away) while the other files go on to the end; the failed one is then
// sent by the next start.
TEST_F(SimultaneousRun, AFailedFileWaitsWhileTheOthersGoOn) {
  rc_ = std::make_unique<RunControl>(queue_.get(), &view_, settings_, 3600 * 1000);
  rc_->set_account_source(&account_checks_);
  rc_->set_http_timeouts(5, 2);
  const QStringList paths = add_files(8, 20000);
  service_->fault("upload", "status", "status=503");
  QString failed;
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return view_.history.size() == 7; }, 60000))
      << view_.errors.join('\n').toStdString();
  for (const QString& p : paths)
    if (queue_->progress(queue_->find_path(p)) != 100) failed = p;
  ASSERT_FALSE(failed.isEmpty());
  EXPECT_TRUE(rc_->uploading());
  EXPECT_EQ(queue_->progress(queue_->find_path(failed)), 0);
  EXPECT_EQ(saved_queue(), QStringList{failed});
  EXPECT_TRUE(view_.errors.join('\n').contains(QFileInfo(failed).fileName()));

  rc_->abort_upload();
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end()) << view_.panels[Panel::Status].toStdString();
  expect_each_up_once(paths);
}

// A Retry-After from the service holds the whole run: the files already
// in flight finish, and no other starts while the wait runs (ten minutes
// here, far beyond the test).
TEST_F(SimultaneousRun, ARetryAfterHoldsTheWholeRun) {
  const QStringList paths = add_files(8, 100000);
  service_->fault("upload", "slow", "rate=100000", 3);
  service_->fault("upload", "status", "status=503&retry_after=600");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return view_.history.size() == 3; }, 60000))
      << view_.errors.join('\n').toStdString();
  EXPECT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }, 30000));
  pump_for(kReconnectMs * 4);
  EXPECT_EQ(requests("upload").size(), 4);
  EXPECT_EQ(rc_->worker_threads()->live(), 0);
  EXPECT_TRUE(rc_->uploading());
  EXPECT_EQ(saved_queue().size(), 5);
}

// Rows in flight beside each other keep their files when a finished row
// above them is deleted, and no row can be moved onto or across them.
TEST_F(SimultaneousRun, EditsKeepEachFileInFlightOnItsRow) {
  const QStringList paths = {add_file("done.bin", 100)};
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  const QStringList more = add_files(6, 200000);
  start_with_slow_uploads(4);
  ASSERT_TRUE(wait_in_flight(4));
  // Rows 1..4 are in flight, 5 and 6 wait.
  EXPECT_FALSE(rc_->may_move_row(5, 4));
  EXPECT_FALSE(rc_->may_move_row(2, 6));
  EXPECT_FALSE(rc_->may_move_row(6, 0));
  EXPECT_TRUE(rc_->may_move_row(5, 6));
  ASSERT_TRUE(rc_->move_row(6, 5));
  rc_->remove_rows({0});
  EXPECT_TRUE(rc_->uploading());
  ASSERT_TRUE(wait_run_end()) << view_.panels[Panel::Status].toStdString();
  view_.history.removeFirst();  // done.bin, of the first run
  expect_each_up_once(more);
  // The moved rows went in their new order after the four.
  EXPECT_EQ(queue_->path(4), more[5]);
  EXPECT_EQ(queue_->path(5), more[4]);
}

}  // namespace
