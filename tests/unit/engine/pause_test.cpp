// Pause, "Pause now" and Resume through the run control, against the local
// service: what goes up, what waits, and what the saved queue keeps.
#include "engine/queue_saver.h"
#include "run_fixture.h"

namespace {

class PausedRun : public EngineRun {
 protected:
  void SetUp() override {
    EngineRun::SetUp();
    settings_.general.save_queue = true;
    settings_.general.history = true;
    paths_ = {add_file("a.bin", 1024 * 1024), add_file("b.bin", 3000), add_file("c.bin", 4000)};
  }
  // What the next start would restore: the list with its journal.
  QStringList saved_queue() {
    rc_->flush_saved_queue();
    return QueueSaver::saved_lines();
  }
  QList<QJsonObject> complete_uploads() {
    QList<QJsonObject> out;
    for (const auto& up : requests("upload"))
      if (up["complete"].toBool()) out << up;
    return out;
  }
  // The first file goes up slowly, so a pause finds it in flight.
  void start_with_a_slow_first_file() {
    service_->fault("upload", "slow", "rate=400000");
    rc_->start_upload_run();
    ASSERT_TRUE(wait_for([&] { return queue_->progress(0) > 5; }));
  }
  // Every file up once, whole, in queue order.
  // (A request that failed is on record as well, so the last copy of each
  // counts; a cut one never reaches the service whole, see cut_upload_test.)
  void expect_all_up_in_order() {
    const auto ups = complete_uploads();
    ASSERT_GE(ups.size(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ups[ups.size() - 3 + i]["file_sha256"].toString().toLatin1(), file_sha(paths_[i]))
          << i;
      EXPECT_EQ(queue_->progress(i), 100) << i;
    }
    EXPECT_EQ(download_links().size(), 3);
  }

  QStringList paths_;
};

TEST_F(PausedRun, PauseLetsTheFileInFlightFinishAndStartsNoOtherUntilResume) {
  start_with_a_slow_first_file();
  rc_->pause_upload(false);
  EXPECT_TRUE(rc_->paused());
  EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::Paused));
  ASSERT_TRUE(wait_for([&] { return queue_->progress(0) == 100; }));
  pump_for(kReconnectMs * 3);
  EXPECT_EQ(requests("upload").size(), 1);
  EXPECT_EQ(view_.panels[Panel::Status],
            msg(Msg::Paused));         // progress of the last file did not overwrite it
  EXPECT_TRUE(rc_->book().uploading);  // paused, not ended: no second run can start
  EXPECT_FALSE(view_.upload_button);
  EXPECT_TRUE(view_.run_links_given.isEmpty());
  EXPECT_EQ(queue_->progress(1), 0);
  EXPECT_EQ(queue_->progress(2), 0);
  rc_->start_upload_run();  // an automatic start while paused starts nothing
  pump_for(200);
  EXPECT_EQ(requests("upload").size(), 1);

  rc_->resume_upload();
  EXPECT_FALSE(rc_->paused());
  ASSERT_TRUE(wait_run_end());
  expect_all_up_in_order();
  EXPECT_EQ(requests("upload").size(), 3);
  // The overall count is whole again: the first file counted once.
  EXPECT_EQ(rc_->book().run_done_bytes, rc_->book().queue_total_bytes);
}

TEST_F(PausedRun, PauseNowCutsTheFileAndSendsItAgainFromItsStartAfterResume) {
  start_with_a_slow_first_file();
  rc_->pause_upload(true);
  EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::Paused));
  EXPECT_EQ(queue_->progress(0), 0);
  ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));
  pump_for(kReconnectMs * 3);
  EXPECT_LE(requests("upload").size(), 1);
  EXPECT_TRUE(rc_->book().links.isEmpty());
  EXPECT_EQ(saved_queue(), paths_);  // the cut file stays, at the top

  rc_->resume_upload();
  ASSERT_TRUE(wait_run_end());
  expect_all_up_in_order();
  EXPECT_GE(requests("upload").size(), 3);
  EXPECT_EQ(rc_->book().run_done_bytes, rc_->book().queue_total_bytes);
}

// A run that waits for its retry stops waiting; Resume tries the row again
// at once, and Abort ends a paused run as any other.
TEST_F(PausedRun, PauseWhileARetryWaitsAndAbortWhilePaused) {
  service_->fault("upload", "status", "status=500");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
  rc_->pause_upload(false);
  EXPECT_FALSE(rc_->reconnector()->isActive());
  pump_for(kReconnectMs * 3);
  EXPECT_EQ(requests("upload").size(), 1);
  rc_->resume_upload();
  ASSERT_TRUE(wait_run_end());
  expect_all_up_in_order();

  add_file("d.bin", 1024 * 1024);
  view_.set_panel(Panel::Status, QString());
  service_->fault("upload", "slow", "rate=400000");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return queue_->progress(3) > 5; }));
  rc_->pause_upload(true);
  rc_->abort_upload();
  EXPECT_FALSE(rc_->paused());
  EXPECT_FALSE(rc_->book().uploading);
  EXPECT_TRUE(view_.upload_button);
  // A new start sends the aborted row again.
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  EXPECT_EQ(download_links().size(), 4);
}

// The file in flight finished while "Pause" waited for it; a close of the
// window, or Abort and a new start, must not take it for unfinished.
enum class AfterPause { Close, AbortAndUpload };

class FinishedDuringPause : public PausedRun, public ::testing::WithParamInterface<AfterPause> {};

TEST_P(FinishedDuringPause, TheFinishedFileIsNeitherSavedNorSentAgain) {
  start_with_a_slow_first_file();
  rc_->pause_upload(false);
  ASSERT_TRUE(wait_for([&] { return queue_->progress(0) == 100; }));
  ASSERT_EQ(view_.history.size(), 1);
  if (GetParam() == AfterPause::Close) {
    rc_->stop_for_close();
    EXPECT_EQ(queue_->progress(0), 100);
    EXPECT_EQ(saved_queue(), paths_.mid(1));
  } else {
    rc_->abort_upload();
    EXPECT_EQ(queue_->progress(0), 100);
    rc_->start_upload_run();
    ASSERT_TRUE(wait_run_end());
    expect_all_up_in_order();
    EXPECT_EQ(complete_uploads().size(), 3);
    EXPECT_EQ(view_.history.size(), 3);
  }
  int sends_of_first = 0;
  for (const auto& up : requests("upload"))
    if (up["file_sha256"].toString().toLatin1() == file_sha(paths_[0])) ++sends_of_first;
  EXPECT_EQ(sends_of_first, 1);
}

INSTANTIATE_TEST_SUITE_P(AfterPause, FinishedDuringPause,
                         ::testing::Values(AfterPause::Close, AfterPause::AbortAndUpload),
                         [](const auto& info) {
                           return info.param == AfterPause::Close ? "Close" : "AbortAndUpload";
                         });

}  // namespace
