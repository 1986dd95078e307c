// Deleting rows while a real upload runs against the local reference service.
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

#include "engine/upload_worker.h"
#include "queue_edit_fixture.h"
#include "support/local_service.h"

namespace {

// Runs the editor against real uploads: files with random content are queued, sent by the run
// control's worker threads to a local service, and rows are deleted in the middle of a transfer.
// Each test slows the first two uploads so that the second is still under way when the deletion
// comes. Results are read from both ends, the program's queue and book and the service's own list
// of completed uploads.
class QueueEditRun : public QueueEditTest {
 protected:
  void SetUp() override {
    QueueEditTest::SetUp();
    service_ = std::make_unique<vx::test::LocalService>();
    ASSERT_TRUE(service_->start());
    vx::test::point_program_at(settings_, *service_);
    settings_.upload.max_rate = 0;
    rc_->set_http_timeouts(5, 2);
  }

  // The run ends first, while the queue and view it reports to still exist; the service stays up
  // until nothing can be talking to it.
  void TearDown() override {
    end_run(*rc_);
    QueueEditTest::TearDown();
    service_.reset();
  }

  QString add_file(const QString& name, qint64 bytes) {
    const QString path = dir_.path() + "/" + name;
    write_random_file(path, bytes);
    queue_row(name, double(bytes) / 1024);
    return path;
  }

  // Names of the files the service stored completely, in the order received.
  QStringList completed_uploads() {
    QStringList names;
    for (const auto& v : service_->requests()) {
      const QJsonObject o = v.toObject();
      if (o.value("call").toString() == "upload" && o.value("complete").toBool())
        names << o.value("file_name").toString();
    }
    return names;
  }

  std::unique_ptr<vx::test::LocalService> service_;
};

TEST_F(QueueEditRun, DeletingTheRowInWorkAbortsItAndTheNextStartSendsTheFileBelow) {
  add_file("first.bin", 32 * 1024);
  add_file("second.bin", 3 * 1024 * 1024);
  add_file("third.bin", 32 * 1024);
  service_->fault("upload", "slow", "rate=300000", 2);  // the first and the second
  rc_->start_upload_run();
  // More than 100 KB sent can only belong to second.bin, as first.bin has 32 KB, so the deletion
  // hits a transfer that is really moving.
  ASSERT_TRUE(
      wait_for([&] { return rc_->book().active_row == 1 && rc_->current_sent_kb() > 100; }));

  select({1});
  editor_->delete_selected();
  EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::AbortDone));
  EXPECT_FALSE(rc_->book().uploading);
  EXPECT_EQ(names(), QStringList({"first.bin", "third.bin"}));
  EXPECT_EQ(rc_->book().active_row, 1);
  EXPECT_EQ(rc_->current_sent_kb(), 0);
  // The aborted worker ends without touching the queue.
  ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));
  // third.bin has moved up to index 1, the aborted worker's row; a late progress report by index
  // would show up on it.
  EXPECT_EQ(queue_->progress(1), 0);

  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] {
    return !rc_->book().uploading && view_.panels[Panel::Status] == msg(Msg::AllUploaded);
  }));
  EXPECT_EQ(queue_->progress(0), 100);
  EXPECT_EQ(queue_->progress(1), 100);
  ASSERT_TRUE(wait_for([&] { return completed_uploads().size() == 2; }));
  EXPECT_EQ(completed_uploads(), QStringList({"first.bin", "third.bin"}));
}

TEST_F(QueueEditRun, DeletingOtherRowsLetsTheRunGoOnToItsEnd) {
  add_file("first.bin", 32 * 1024);
  add_file("second.bin", 1024 * 1024);
  add_file("third.bin", 32 * 1024);
  add_file("fourth.bin", 32 * 1024);
  service_->fault("upload", "slow", "rate=300000", 2);
  rc_->start_upload_run();
  ASSERT_TRUE(
      wait_for([&] { return rc_->book().active_row == 1 && rc_->current_sent_kb() > 100; }));

  select({0, 3});
  editor_->delete_selected();
  EXPECT_TRUE(rc_->book().uploading);
  EXPECT_EQ(rc_->book().active_row, 0);
  EXPECT_EQ(queue_->name(rc_->book().active_row), "second.bin");

  ASSERT_TRUE(wait_for([&] {
    return !rc_->book().uploading && view_.panels[Panel::Status] == msg(Msg::AllUploaded);
  }));
  EXPECT_EQ(names(), QStringList({"second.bin", "third.bin"}));
  EXPECT_EQ(queue_->progress(0), 100);
  EXPECT_EQ(queue_->progress(1), 100);
  EXPECT_EQ(rc_->book().active_row, 1);
  ASSERT_TRUE(wait_for([&] { return completed_uploads().size() == 3; }));
  EXPECT_EQ(completed_uploads(), QStringList({"first.bin", "second.bin", "third.bin"}));
  // The overall sums describe what is left: both rows, both sent.
  EXPECT_NEAR(rc_->queue_total_kb(), 1024 + 32, 0.001);
  // first.bin was finished, so its 32 KB left both sums; fourth.bin was waiting and left the total
  // alone. That leaves 1024 + 32 = 1056 KB in each.
  EXPECT_NEAR(rc_->run_done_kb(), 1024 + 32, 0.001);
}

}  // namespace
