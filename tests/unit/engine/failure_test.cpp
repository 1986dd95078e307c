// Failure, retry, abort and the rows a run must not lose.
#include <sys/stat.h>

#include <QDir>
#include <QUrl>

#include "run_fixture.h"

namespace {
int count_of(const QStringList& l, const QString& text) { return static_cast<int>(l.count(text)); }
}  // namespace

// The row a worker sends is in work until the worker lets it go: an abort
// (or a pause that cuts it) leaves it waiting, the rows below it wait their
// turn, and a file that went up is finished.
TEST_F(EngineRun, TheRowSentIsInWorkUntilItsWorkerLetsItGo) {
  add_file("a.bin", 2 * 1000 * 1000);
  add_file("b.bin", 1000);
  service_->fault("upload", "slow", "rate=100000");  // 100 KB/s
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return rc_->book().posting; }));
  EXPECT_EQ(queue_->state(0), RowState::InWork);
  EXPECT_EQ(queue_->state(1), RowState::Waiting);
  rc_->abort_upload();
  EXPECT_EQ(queue_->state(0), RowState::Waiting);
  ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));

  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return rc_->book().posting; }));
  rc_->pause_upload(true);
  EXPECT_EQ(queue_->state(0), RowState::Waiting);
  ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));

  service_->reset();
  rc_->resume_upload();
  ASSERT_TRUE(wait_run_end());
  EXPECT_EQ(queue_->state(0), RowState::Finished);
  EXPECT_EQ(queue_->state(1), RowState::Finished);
}

TEST_F(EngineRun, FailedUploadIsRetriedAndTheSecondTrySucceedsOnce) {
  struct Case {
    const char* call;
    const char* mode;
    const char* params;
    const char* reason;  // part of what the error display gets ("" = any)
    // The file's size: a body that stalls mid-way must not fit whole into
    // the sockets' buffers (a kept connection's buffers grow up to the
    // system's limits, 36 MB here), or the stall looks like a reply wait.
    qint64 bytes = 512 * 1024;
  } cases[] = {
      {"upload", "drop", "after=65536", ""},  // connection dropped mid-body
      {"upload", "status", "status=500", "HTTP 500"},
      {"upload", "empty", "", "empty reply"},
      // the 2 s stall limit while the body goes out
      {"upload", "stall", "seconds=60&after=65536", "Nothing moved for 2 s", 48 * 1024 * 1024},
      // the body is all out: the reply wait (3 s here) applies, not the stall limit
      {"upload", "stall", "seconds=60", "No reply within 3 s"},
      {"info", "status", "status=503", "HTTP 503"},  // no upload server: retried as well
  };
  HttpLimits limits = rc_->http_limits();
  limits.reply_wait_ms = 3000;
  rc_->set_http_limits(limits);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.mode + " " + c.params);
    service_->reset();
    queue_->clear();
    rc_->book().links.clear();
    rc_->book().active_row = -1;
    view_.panel_log[Panel::Status].clear();
    view_.panels[Panel::Status].clear();
    view_.errors.clear();
    rc_->set_links_file(dir_.path() + "/retry_links.txt");
    QFile::remove(rc_->links_file());
    const QString path = add_file("r.bin", c.bytes);
    service_->fault(c.call, c.mode, c.params);

    rc_->start_upload_run();
    ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
    EXPECT_TRUE(rc_->book().uploading);
    EXPECT_EQ(rc_->book().active_row, 0);
    EXPECT_TRUE(rc_->book().links.isEmpty());
    // While the retry waits, the row looks like a row waiting for its turn,
    // the status says a reconnect comes, and the reason is shown once.
    EXPECT_EQ(queue_->progress(0), 0);
    EXPECT_EQ(queue_->eta(0), "00:00:00");
    EXPECT_EQ(queue_->state(0), RowState::Waiting);
    EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::Reconnecting));
    EXPECT_EQ(view_.panels[Panel::Speed], "");
    EXPECT_EQ(rc_->current_sent_kb(), 0);
    ASSERT_EQ(view_.errors.size(), 1);
    EXPECT_TRUE(view_.errors[0].startsWith("r.bin: ")) << view_.errors[0];
    EXPECT_GT(view_.errors[0].size(), QString("r.bin: ").size());
    EXPECT_TRUE(view_.errors[0].contains(c.reason)) << view_.errors[0];
    ASSERT_TRUE(wait_run_end());

    // Once at the failure, once when the retry starts.
    EXPECT_EQ(count_of(view_.panel_log[Panel::Status], msg(Msg::Reconnecting)), 2);
    EXPECT_EQ(view_.errors.size(), 1);
    EXPECT_EQ(rc_->book().links.size(), 4);
    EXPECT_EQ(queue_->progress(0), 100);
    EXPECT_EQ(queue_->state(0), RowState::Finished);
    EXPECT_FALSE(rc_->reconnector()->isActive());
    const auto ups = requests("upload");
    ASSERT_FALSE(ups.isEmpty());
    EXPECT_TRUE(ups.last()["complete"].toBool());
    EXPECT_EQ(ups.last()["file_sha256"].toString().toLatin1(), file_sha(path));
    QFile f(rc_->links_file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), download_links().value(0).toLatin1() + "\r\n");
    ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));
  }
}

TEST_F(EngineRun, FailureOnTheThirdOfFiveRowsRetriesItThenGoesOn) {
  QStringList paths;
  for (int i = 0; i < 5; ++i) paths << add_file(QString("row%1.bin").arg(i), 40000 + i);
  // The fault is put in place when row 3 starts, before its worker exists.
  view_.on_panel = [&](Panel i, const QString& t) {
    if (i == Panel::Status && t == msg(Msg::Measuring) && rc_->book().active_row == 2 &&
        requests("upload").size() == 2)
      service_->fault("upload", "drop", "after=0");
  };
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  view_.on_panel = nullptr;
  QList<QByteArray> sent;
  for (const auto& u : requests("upload"))
    if (u["complete"].toBool()) sent << u["file_sha256"].toString().toLatin1();
  QList<QByteArray> expected;
  for (const QString& p : paths) expected << file_sha(p);
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(requests("upload").size(), 6);
  EXPECT_EQ(count_of(view_.panel_log[Panel::Status], msg(Msg::Reconnecting)), 2);
  EXPECT_EQ(view_.errors.size(), 1);
  EXPECT_EQ(download_links().size(), 5);
}

TEST_F(EngineRun, AbortMidUploadThenStartSendsTheSameFileFromItsFirstByte) {
  const QString first = add_file("first.bin", 64 * 1024);
  const QString second = add_file("second.bin", 2 * 1024 * 1024);
  // A rate limit paces the sending itself (the kernel's buffers on loopback
  // would otherwise take megabytes at once), so the abort lands mid-file.
  settings_.upload.max_rate = 500;
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] {
    return rc_->book().active_row == 1 && rc_->current_sent_kb() > 300 &&
           !view_.panels[Panel::Progress].isEmpty();
  }));
  const double done_before = rc_->run_done_kb();
  const QString overall_before = view_.panels[Panel::Progress];
  ASSERT_FALSE(overall_before.isEmpty());
  rc_->abort_upload();

  EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::AbortDone));
  EXPECT_EQ(view_.panels[Panel::Speed], "");
  EXPECT_EQ(view_.panels[Panel::Progress], "");
  EXPECT_EQ(queue_->progress(1), 0);
  EXPECT_EQ(queue_->eta(1), "00:00:00");
  EXPECT_EQ(rc_->current_sent_kb(), 0);
  EXPECT_EQ(rc_->run_done_kb(), done_before);
  EXPECT_TRUE(view_.upload_button);
  // The aborted worker ends on its own; nothing it brings back counts.
  ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));
  pump_for(200);
  EXPECT_EQ(rc_->book().links.size(), 4);
  EXPECT_EQ(queue_->progress(1), 0);
  EXPECT_FALSE(rc_->reconnector()->isActive());

  view_.panel_log[Panel::Progress].clear();
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  // The service records the aborted request once it notices the closed
  // connection, which may come after the retry went through.
  ASSERT_TRUE(wait_for([&] { return requests("upload").size() == 3; }));
  const auto ups = requests("upload");
  // One of the last two is the cut-off try, the other the whole file again.
  const int whole = ups[1]["complete"].toBool() ? 1 : 2;
  EXPECT_FALSE(ups[3 - whole]["complete"].toBool());
  EXPECT_EQ(ups[whole]["file_sha256"].toString().toLatin1(), file_sha(second));
  EXPECT_EQ(ups[whole]["file_size"].toInteger(), 2 * 1024 * 1024);
  EXPECT_EQ(download_links().size(), 2);
  EXPECT_EQ(queue_->progress(0), 100);
  EXPECT_EQ(queue_->progress(1), 100);
  // After the restart the overall percentage began again below where the
  // aborted try had got to.
  ASSERT_FALSE(view_.panel_log[Panel::Progress].isEmpty());
  const int restarted = view_.panel_log[Panel::Progress].first().section(' ', 0, 0).toInt();
  EXPECT_LT(restarted, overall_before.section(' ', 0, 0).toInt());
  (void)first;
}

TEST_F(EngineRun, AbortWhileWaitingForReconnectLeavesTheRowForTheNextStart) {
  const QString path = add_file("w.bin", 100000);
  service_->fault("upload", "status", "status=500");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
  rc_->abort_upload();
  EXPECT_FALSE(rc_->reconnector()->isActive());
  pump_for(kReconnectMs * 3);
  EXPECT_EQ(requests("upload").size(), 1);
  EXPECT_FALSE(rc_->book().uploading);
  EXPECT_EQ(queue_->row_count(), 1);
  EXPECT_EQ(view_.panels[Panel::Status], msg(Msg::AbortDone));

  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  ASSERT_EQ(requests("upload").size(), 2);
  EXPECT_EQ(requests("upload")[1]["file_sha256"].toString().toLatin1(), file_sha(path));
  EXPECT_EQ(rc_->book().links.size(), 4);
}

// A connection setting that cannot be used stops the run: every row would
// fail the same way.
TEST_F(EngineRun, ARowThatCannotStartForASettingStopsTheRunWithTheErrorShown) {
  settings_.proxy.enabled = true;
  settings_.proxy.server = "127.0.0.1";
  settings_.proxy.port = Stored<int>::from_text("80x");
  settings_.upload.notify = true;
  rc_->set_quit_after_upload(true);
  add_file("s.bin", 1000);

  rc_->start_upload_run();
  EXPECT_FALSE(rc_->book().uploading);
  ASSERT_EQ(view_.errors.size(), 1);
  EXPECT_EQ(view_.panels[Panel::Status], view_.errors[0]);
  EXPECT_TRUE(view_.errors[0].contains("80x"));
  EXPECT_EQ(queue_->row_count(), 1);
  EXPECT_EQ(view_.notifications, 0);
  EXPECT_EQ(view_.auto_shutter, 0);
  EXPECT_TRUE(view_.upload_button);
  pump_for(100);
  EXPECT_TRUE(requests("upload").isEmpty());
}

// A file that is gone, or no regular file any more, when its turn comes
// cannot be sent: its row leaves the queue with that reason, and the rows
// after it still go, also when such rows come one after another.
TEST_F(EngineRun, UnusableFilesLeaveTheQueueWithTheirReasonAndTheRunGoesOn) {
  const QString good1 = add_file("good1.bin", 1000);
  const QString gone = add_file("gone.bin", 1000);
  const QString fifo = add_file("fifo.bin", 1000);
  const QString folder = add_file("folder.bin", 1000);
  const QString good2 = add_file("good2.bin", 2000);
  ASSERT_TRUE(QFile::remove(gone));
  ASSERT_TRUE(QFile::remove(fifo));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ASSERT_TRUE(QFile::remove(folder));
  ASSERT_TRUE(QDir().mkdir(folder));
  QStringList handed_back;
  rc_->set_refused_row_hand_back([&](const QString& p) { handed_back << p; });

  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end_uploading(2, 5)) << view_.panels[Panel::Status];
  EXPECT_EQ(view_.errors, (QStringList{QString(msg(Msg::RowRefused)).arg(gone, msg(Msg::FileGone)),
                                       QString(msg(Msg::RowRefused)).arg(fifo, msg(Msg::FileNotRegular)),
                                       QString(msg(Msg::RowRefused))
                                           .arg(folder, msg(Msg::FileNotRegular))}));
  ASSERT_EQ(view_.history.size(), 2);
  EXPECT_EQ(view_.history[1].file_name, "good2.bin");
  QStringList rows;
  for (int r = 0; r < queue_->row_count(); ++r) rows << queue_->path(r);
  EXPECT_EQ(rows, (QStringList{good1, good2}));
  EXPECT_TRUE(handed_back.isEmpty());
  EXPECT_NEAR(rc_->queue_total_kb(), 3000.0 / 1024, 1e-9);
}

TEST_F(EngineRun, StartWhileRunningStartsNoSecondWorker) {
  add_file("a.bin", 2 * 1024 * 1024);
  add_file("b.bin", 1000);
  service_->fault("upload", "slow", "rate=2000000");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return rc_->book().posting; }));
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end());
  const auto ups = requests("upload");
  ASSERT_EQ(ups.size(), 2);
  EXPECT_EQ(download_links().size(), 2);
}

TEST_F(EngineRun, AFileGoneWhileTheRetryWaitsLeavesTheQueueAndTheNextRowGoes) {
  const QString gone = add_file("gone.bin", 100000);
  const QString next = add_file("next.bin", 1000);
  service_->fault("upload", "status", "status=500");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
  ASSERT_TRUE(QFile::remove(gone));
  service_->reset();
  view_.errors.clear();
  ASSERT_TRUE(wait_run_end_uploading(1, 2)) << view_.panels[Panel::Status];
  EXPECT_FALSE(rc_->reconnector()->isActive());
  EXPECT_EQ(view_.errors, QStringList{QString(msg(Msg::RowRefused)).arg(gone, msg(Msg::FileGone))});
  ASSERT_EQ(queue_->row_count(), 1);
  EXPECT_EQ(queue_->path(0), next);
  ASSERT_EQ(requests("upload").size(), 1);
  EXPECT_EQ(requests("upload")[0]["file_sha256"].toString().toLatin1(), file_sha(next));
  EXPECT_EQ(rc_->worker_threads()->live(), 0);
}

// One completion step fails (the history write): the steps after it are
// skipped, the error is shown, and the run still takes the next row.
TEST_F(EngineRun, AFailingCompletionStepSkipsTheStepsAfterItAndTheRunGoesOn) {
  for (const char* mode : {"0", "1"}) {
    SCOPED_TRACE(std::string("queue mode ") + mode);
    service_->reset();
    queue_->clear();
    rc_->book().links.clear();
    rc_->book().active_row = -1;
    view_.errors.clear();
    settings_.upload.file_on_top = Flag::from_text(mode);
    rc_->set_links_file(dir_.path() + "/links.txt");
    QFile::remove(rc_->links_file());
    const QString a = add_file("a.bin", 3000);
    const QString b = add_file("b.bin", 4000);
    view_.on_history = [&](const FinishedUpload& u) {
      if (u.path == a) throw std::runtime_error("history.dat is locked");
    };
    rc_->start_upload_run();
    ASSERT_TRUE(wait_run_end());
    view_.on_history = nullptr;

    const auto ups = requests("upload");
    ASSERT_EQ(ups.size(), 2);
    EXPECT_EQ(ups[0]["file_sha256"].toString().toLatin1(), file_sha(a));
    EXPECT_EQ(ups[1]["file_sha256"].toString().toLatin1(), file_sha(b));
    EXPECT_EQ(view_.errors, QStringList{"history.dat is locked"});
    EXPECT_EQ(rc_->book().links.size(), 8);  // the link block comes before the history
    QFile f(rc_->links_file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), download_links().value(1).toLatin1() + "\r\n");
    if (QString(mode) == "1") {
      // The failed step came before the row left the queue: it stays, finished.
      ASSERT_EQ(queue_->row_count(), 1);
      EXPECT_EQ(queue_->path(0), a);
    } else {
      ASSERT_EQ(queue_->row_count(), 2);
    }
    EXPECT_EQ(queue_->progress(0), 100);
  }
}

// A 429 or 503 with Retry-After: the next try waits as long as the service
// asked (at least the reconnect cycle, at most an hour); without a usable
// header, or with another status, the cycle stays. One second of the
// service's lasts 10 ms here, and its dates are read against a fixed clock.
TEST_F(EngineRun, AServiceThatAsksToWaitIsAskedAgainOnlyAfterThatLong) {
  const QDateTime now = QDateTime::fromString("2026-12-15T19:00:00Z", Qt::ISODate);
  ASSERT_TRUE(now.isValid());
  rc_->set_retry_after_clock(10, [now] { return now; });
  const struct {
    const char* name;
    const char* call;
    int status;
    QString retry_after;
    int wait_ms;
    QString panel;  // empty: the usual reconnect text
  } cases[] = {
      {"429, 90 s", "upload", 429, "90", 900, "Trying reconnect in 2 minutes"},
      {"503, a date 75 s ahead", "upload", 503, "Tue, 15 Dec 2026 19:01:15 GMT", 750,
       "Trying reconnect in 2 minutes"},
      {"server information 429, 60 s", "info", 429, "60", 600, "Trying reconnect in 1 minute"},
      {"a date in the past", "upload", 429, "Tue, 15 Dec 2026 18:59:00 GMT", kReconnectMs, ""},
      {"garbage", "upload", 429, "soon", kReconnectMs, ""},
      {"a negative number", "upload", 503, "-90", kReconnectMs, ""},
      {"less than the cycle", "upload", 429, "3", kReconnectMs, ""},
      {"another status", "upload", 500, "90", kReconnectMs, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_->reset();
    queue_->clear();
    rc_->book().active_row = -1;
    view_.panels[Panel::Status].clear();
    view_.tray_tip.clear();
    add_file("w.bin", 64 * 1024);
    service_->fault(c.call, "status",
                    QStringLiteral("status=%1&retry_after=%2")
                        .arg(c.status)
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(c.retry_after))));
    rc_->start_upload_run();
    ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
    EXPECT_EQ(rc_->reconnector()->interval(), c.wait_ms);
    const QString panel = c.panel.isEmpty() ? msg(Msg::Reconnecting) : c.panel;
    EXPECT_EQ(view_.panels[Panel::Status], panel);
    if (!c.panel.isEmpty()) {
      EXPECT_EQ(view_.tray_tip, c.panel);
    }
    // No second request before the time is up; one after it.
    pump_for(c.wait_ms * 7 / 10);
    EXPECT_EQ(requests(c.call).size(), 1);
    ASSERT_TRUE(wait_run_end());
    const auto calls = requests(c.call);
    ASSERT_EQ(calls.size(), 2);
    const qint64 gap = calls[1]["started_ms"].toInteger() - calls[0]["ended_ms"].toInteger();
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(gap, c.wait_ms * 95 / 100);
    // The longer wait was for that try only.
    EXPECT_EQ(rc_->reconnector()->interval(), kReconnectMs);
  }

  // More than an hour asked: an hour.
  service_->reset();
  queue_->clear();
  rc_->book().active_row = -1;
  add_file("h.bin", 1024);
  service_->fault("upload", "status", "status=429&retry_after=86400");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
  EXPECT_EQ(rc_->reconnector()->interval(), 3600 * 10);
  EXPECT_EQ(view_.panels[Panel::Status], "Trying reconnect in 60 minutes");
  rc_->abort_upload();
}

// A wait the service asked for holds when the run is paused and resumed,
// aborted and started again, or the program ends and starts again within
// it. One second of the service's lasts 20 ms here: 120 s are 2.4 s.
enum class Meanwhile { PauseAndResume, AbortAndUpload, Restart };

class ServiceWait : public EngineRun, public ::testing::WithParamInterface<Meanwhile> {
 protected:
  void start_like_the_window() {
    rc_->set_account_source(&account_checks_);
    rc_->set_http_timeouts(5, 2);
    rc_->set_retry_after_clock(20, {});
    for (const QString& line : rc_->take_saved_queue()) queue_row(line, 64 * 1024);
  }
};

TEST_P(ServiceWait, HoldsWhateverStoppedTheRunMeanwhile) {
  settings_.general.save_queue = true;
  start_like_the_window();
  add_file("w.bin", 64 * 1024);
  service_->fault("upload", "status", "status=429&retry_after=120");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return rc_->reconnector()->isActive(); }));
  switch (GetParam()) {
    case Meanwhile::PauseAndResume:
      rc_->pause_upload(false);
      rc_->resume_upload();
      break;
    case Meanwhile::AbortAndUpload:
      rc_->abort_upload();
      rc_->start_upload_run();
      break;
    case Meanwhile::Restart:
      rc_->stop_for_close();
      rc_->save_queue();
      rc_.reset();
      queue_ = std::make_unique<UploadQueue>();
      view_.queue = queue_.get();
      rc_ = std::make_unique<RunControl>(queue_.get(), &view_, settings_, kReconnectMs);
      start_like_the_window();
      ASSERT_EQ(queue_->row_count(), 1);
      rc_->start_upload_run();
      break;
  }
  EXPECT_EQ(view_.panels[Panel::Status], "Trying reconnect in 2 minutes");
  ASSERT_TRUE(wait_run_end());
  const auto calls = requests("upload");
  ASSERT_EQ(calls.size(), 2);
  // The wait began when the reply had come, after the service recorded it.
  EXPECT_GE(calls[1]["started_ms"].toInteger() - calls[0]["ended_ms"].toInteger(), 2400);
  EXPECT_EQ(download_links().size(), 1);
  EXPECT_FALSE(QFile::exists(RunControl::service_wait_path()));
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, ServiceWait,
                         ::testing::Values(Meanwhile::PauseAndResume, Meanwhile::AbortAndUpload,
                                           Meanwhile::Restart),
                         [](const auto& info) {
                           switch (info.param) {
                             case Meanwhile::PauseAndResume:
                               return "PauseAndResume";
                             case Meanwhile::AbortAndUpload:
                               return "AbortAndUpload";
                             default:
                               return "Restart";
                           }
                         });

// A kept wait that cannot be one (garbled, past, or further off than the
// hour a service can ask for) is not waited for, and goes.
TEST_F(EngineRun, AKeptWaitThatCannotBeOneIsNotWaitedFor) {
  settings_.general.save_queue = true;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const QByteArray& kept :
       {QByteArray("soon\n"), now.addSecs(-60).toString(Qt::ISODateWithMs).toLatin1() + "\n",
        now.addSecs(7200).toString(Qt::ISODateWithMs).toLatin1() + "\n"}) {
    SCOPED_TRACE(kept.toStdString());
    service_->reset();
    queue_->clear();
    rc_->book().active_row = -1;
    QFile file(RunControl::service_wait_path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kept);
    file.close();
    rc_ = std::make_unique<RunControl>(queue_.get(), &view_, settings_, kReconnectMs);
    rc_->set_account_source(&account_checks_);
    rc_->take_saved_queue();
    EXPECT_FALSE(QFile::exists(RunControl::service_wait_path()));
    add_file("n.bin", 1024);
    rc_->start_upload_run();
    ASSERT_TRUE(wait_run_end());
    EXPECT_EQ(requests("upload").size(), 1);
  }
}
