// What an upload that is cut, or whose reply comes late, leaves on the
// service: a file cut midway is never stored, a late reply within the reply
// wait is no stall, and where the service may have a file whose answer never
// came, the debug memo says so.
#include <QRegularExpression>

#include "run_fixture.h"

namespace {

QStringList kept_files(const vx::test::LocalService& service) {
  return service.stored_files().filter(QRegularExpression("^files/"));
}

bool memo_says_may_have(const RecordingView& view, const QString& name) {
  return view.errors.join('\n').contains(msg(Msg::MayHaveArrived).arg(name));
}

enum class Cut { PauseNow, Abort };

class CutMidBody : public EngineRun, public ::testing::WithParamInterface<Cut> {};

// The service reads slowly, so the cut comes while most of the body is
// still in the machine's socket buffers, or the service's: an orderly close
// would let all of it through and the service would keep the file.
TEST_P(CutMidBody, TheServiceNeverKeepsTheCutFileAndTheNextStartSendsItOnce) {
  const QString path = add_file("big.bin", 1024 * 1024);
  service_->fault("upload", "slow", "rate=100000");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_for([&] { return queue_->progress(0) >= 10; }));
  if (GetParam() == Cut::PauseNow)
    rc_->pause_upload(true);
  else
    rc_->abort_upload();
  ASSERT_TRUE(wait_for([&] { return rc_->worker_threads()->live() == 0; }));
  // The service ends the request it was reading (recorded when it ends).
  ASSERT_TRUE(wait_for([&] { return requests("upload").size() == 1; }, 60000));
  EXPECT_FALSE(requests("upload")[0]["complete"].toBool());
  EXPECT_TRUE(kept_files(*service_).isEmpty()) << kept_files(*service_).join(", ");
  EXPECT_FALSE(memo_says_may_have(view_, "big.bin")) << view_.errors.join('\n');

  if (GetParam() == Cut::PauseNow)
    rc_->resume_upload();
  else
    rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end(60000));
  EXPECT_EQ(kept_files(*service_).size(), 1);
  EXPECT_EQ(download_links().size(), 1);
  EXPECT_EQ(requests("upload").last()["file_sha256"].toString().toLatin1(), file_sha(path));
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutMidBody, ::testing::Values(Cut::PauseNow, Cut::Abort),
                         [](const auto& info) {
                           return info.param == Cut::PauseNow ? "PauseNow" : "Abort";
                         });

// The service answers some seconds after the whole body arrived, while the
// stall limit is one second: the reply wait applies, not the stall check.
TEST_F(EngineRun, ALateReplyWithinTheReplyWaitIsNoStallAndMakesNoSecondCopy) {
  add_file("scanned.bin", 300 * 1024);
  rc_->set_http_timeouts(5, 1);
  service_->fault("upload", "stall", "seconds=4");
  rc_->start_upload_run();
  ASSERT_TRUE(wait_run_end(60000));
  EXPECT_EQ(requests("upload").size(), 1);
  EXPECT_EQ(kept_files(*service_).size(), 1);
  EXPECT_EQ(download_links().size(), 1);
  EXPECT_TRUE(view_.errors.isEmpty()) << view_.errors.join('\n');
}

// The whole file went out and no answer came: whether the run retries (the
// reply wait ran out) or the user cut it, the memo says that the service may
// have the file.
enum class NoAnswer { ReplyOverdue, PauseNowWhileWaiting, AbortWhileWaiting };

class NoAnswerAfterBody : public EngineRun, public ::testing::WithParamInterface<NoAnswer> {};

TEST_P(NoAnswerAfterBody, TheMemoSaysTheServiceMayHaveTheFile) {
  add_file("whole.bin", 200 * 1024);
  HttpLimits limits = rc_->http_limits();
  if (GetParam() == NoAnswer::ReplyOverdue) limits.reply_wait_ms = 1000;
  rc_->set_http_limits(limits);
  service_->fault("upload", "stall", "seconds=6");
  rc_->start_upload_run();
  if (GetParam() != NoAnswer::ReplyOverdue) {
    // 99 %: the body is all out, the reply not in.
    ASSERT_TRUE(wait_for([&] { return queue_->progress(0) == 99; }));
    if (GetParam() == NoAnswer::PauseNowWhileWaiting)
      rc_->pause_upload(true);
    else
      rc_->abort_upload();
  }
  ASSERT_TRUE(wait_for([&] { return memo_says_may_have(view_, "whole.bin"); }))
      << view_.errors.join('\n');
  if (GetParam() == NoAnswer::ReplyOverdue) {
    // The retry sends the file again and gets its links.
    ASSERT_TRUE(wait_run_end(60000));
    EXPECT_EQ(download_links().size(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Ends, NoAnswerAfterBody,
                         ::testing::Values(NoAnswer::ReplyOverdue, NoAnswer::PauseNowWhileWaiting,
                                           NoAnswer::AbortWhileWaiting),
                         [](const auto& info) {
                           switch (info.param) {
                             case NoAnswer::ReplyOverdue:
                               return "ReplyOverdue";
                             case NoAnswer::PauseNowWhileWaiting:
                               return "PauseNowWhileWaiting";
                             default:
                               return "AbortWhileWaiting";
                           }
                         });

}  // namespace
