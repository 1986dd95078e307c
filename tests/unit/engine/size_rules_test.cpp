// A file that changed after it was queued: when its turn comes (and at each
// retry) the intake's size rules apply again. One that is empty or over the
// limit now, or that the service refuses as too large, leaves the queue
// with the reason shown, and the run goes on with the next row.
#include "run_fixture.h"

namespace {

constexpr qint64 kLimit = 104857600;

void resize_file(const QString& path, qint64 bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite)) << path.toStdString();
  ASSERT_TRUE(f.resize(bytes));  // a sparse tail: no 100 MB written
}

}  // namespace

TEST_F(EngineRun, ARowThatNoLongerPassesTheSizeRulesLeavesTheQueueAndTheRunGoesOn) {
  struct Case {
    const char* name;
    qint64 size_now;  // -1: the service answers 413 instead
    QString reason;
  } cases[] = {
      {"emptied", 0, msg(Msg::FileTooSmall)},
      {"grown past the limit", kLimit + 1, msg(Msg::FileOverLimit)},
      {"refused by the service as too large", -1, msg(Msg::ServiceTooLarge)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->reset();
    queue_->clear();
    rc_->book().links.clear();
    view_.history.clear();
    view_.errors.clear();
    rc_->book().active_row = -1;
    rc_->book().queue_total_bytes = 0;
    QStringList handed_back;
    rc_->set_refused_row_hand_back([&](const QString& p) { handed_back << p; });
    const QString a = add_file("a.bin", 3000);
    const QString b = add_file("b.bin", 4000);
    const QString c2 = add_file("c.bin", 5000);
    int starts = 0;
    view_.on_panel = nullptr;
    if (c.size_now >= 0) {
      resize_file(b, c.size_now);
    } else {
      // The second row's upload gets the 413.
      view_.on_panel = [&](Panel panel, const QString& text) {
        if (panel == Panel::Status && text == msg(Msg::Measuring) && ++starts == 2)
          service_->fault("upload", "status", "status=413");
      };
    }

    rc_->start_upload_run();
    ASSERT_TRUE(wait_run_end_uploading(2, 3)) << view_.panels[Panel::Status];
    EXPECT_FALSE(rc_->reconnector()->isActive());
    // a and c went up, b left the queue with its reason.
    const auto ups = requests("upload");
    QList<QByteArray> sent;
    for (const auto& u : ups)
      if (u["complete"].toBool() && u["status"].toInt() == 200)
        sent << u["file_sha256"].toString().toLatin1();
    EXPECT_EQ(sent, (QList<QByteArray>{file_sha(a), file_sha(c2)}));
    QStringList rows;
    for (int r = 0; r < queue_->row_count(); ++r) rows << queue_->path(r);
    EXPECT_EQ(rows, (QStringList{a, c2}));
    EXPECT_EQ(view_.history.size(), 2);
    EXPECT_EQ(view_.errors, QStringList{QString(msg(Msg::RowRefused)).arg(b, c.reason)});
    // The intake hears of a file the size rules refused, not of one the
    // service refused (its size may pass the rules: it would come back).
    EXPECT_EQ(handed_back, c.size_now >= 0 ? QStringList{b} : QStringList{});
    // The refused row left the total as a deleted row does: 100 % at the end.
    EXPECT_NEAR(rc_->queue_total_kb(), (3000.0 + 5000.0) / 1024, 1e-9);
  }
  view_.on_panel = nullptr;
}

// Emptied while the retry waits: the retry refuses it and takes the next row
// instead of sending an empty file.
TEST_F(EngineRun, TheRetryAppliesTheSizeRulesAgain) {
  const QString r = add_file("r.bin", 512 * 1024);
  const QString next = add_file("next.bin", 1000);
  service_->fault("upload", "drop", "after=65536");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
  resize_file(r, 0);
  ASSERT_TRUE(wait_run_end_uploading(1, 2));
  ASSERT_EQ(view_.errors.size(), 2);  // the dropped connection, then the refusal
  EXPECT_EQ(view_.errors[1], QString(msg(Msg::RowRefused)).arg(r, msg(Msg::FileTooSmall)));
  ASSERT_EQ(queue_->row_count(), 1);
  EXPECT_EQ(queue_->path(0), next);
  ASSERT_EQ(view_.history.size(), 1);
  EXPECT_EQ(view_.history[0].file_name, "next.bin");
  const auto ups = requests("upload");
  ASSERT_EQ(ups.size(), 2);
  EXPECT_EQ(ups[1]["file_sha256"].toString().toLatin1(), file_sha(next));
}

// The history records the size that was sent, not the one the file had
// when it was queued.
TEST_F(EngineRun, TheHistoryGetsTheSizeThatWasSent) {
  const QString f = add_file("shrunk.bin", 2 * 1048576);
  resize_file(f, 1048576);
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  ASSERT_EQ(view_.history.size(), 1);
  EXPECT_EQ(view_.history[0].size_mb, "1.00");
  ASSERT_EQ(requests("upload").size(), 1);
  EXPECT_EQ(requests("upload")[0]["file_sha256"].toString().toLatin1(), file_sha(f));
}
