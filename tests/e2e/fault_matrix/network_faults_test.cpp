// Faults of the network and of the service while a file goes up: the failed
// try leaves nothing behind, the row is tried again after the reconnect
// interval, and the file ends up stored once with one history line.
#include <QDateTime>
#include <QDir>

#include "matrix_row.h"
#include "support/wait.h"

namespace matrix {
namespace {

constexpr int kFileBytes = 400000;

class RetryRow : public MatrixRow {
 protected:
  // Waits for the failed try, reported with the file's name (debug memo and
  // log), and then for the retry's history line; `failure_at` gets the time
  // the failure was read.
  void wait_for_failure_and_retry(int failure_timeout_ms, qint64* failure_at = nullptr) {
    const auto failure = program->wait_for_log("row.bin: ", failure_timeout_ms);
    ASSERT_TRUE(failure) << program->log_text().toStdString();
    if (failure_at) *failure_at = failure->at_ms;
    ASSERT_TRUE(wait_for([&] { return history_lines().size() >= 1; }, 70000))
        << program->log_text().toStdString();
  }

  // What must hold once the retry went through: the file stored once, with
  // its bytes, and one history line that leads to it.
  void expect_uploaded_once(const QByteArray& content) {
    EXPECT_EQ(files_kept(), 1);
    const QStringList lines = history_lines();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("row.bin|http://")) << lines[0].toStdString();
    const QString link = lines[0].section('|', 1, 1);
    EXPECT_EQ(sha256_hex(vx::test::http_get(link)), sha256_hex(content));
  }
};

struct NetworkFault {
  const char* name;
  const char* mode;
  const char* params;
};

void PrintTo(const NetworkFault& f, std::ostream* os) { *os << f.name; }

class NetworkFaultRow : public RetryRow, public ::testing::WithParamInterface<NetworkFault> {};

TEST_P(NetworkFaultRow, TheRowIsRetriedAfterTheIntervalAndUploadedOnce) {
  const NetworkFault& fault = GetParam();
  write_settings("history=1\nqueue=0\naupos=1");
  const QString file = make_file("row.bin", kFileBytes);
  const QByteArray content = read_file(file);
  service.fault("upload", fault.mode, fault.params);
  ASSERT_TRUE(start_program({file}));

  qint64 failure_at = 0;
  ASSERT_NO_FATAL_FAILURE(wait_for_failure_and_retry(100000, &failure_at));

  // Two upload requests: the faulty one, kept nowhere, and the retry.
  const QList<QJsonObject> uploads = calls("upload");
  ASSERT_EQ(uploads.size(), 2);
  EXPECT_EQ(uploads[0].value("fault").toString(), fault.mode);
  EXPECT_EQ(uploads[1].value("fault").toString(), "");
  EXPECT_EQ(uploads[1].value("status").toInt(), 200);
  EXPECT_EQ(uploads[1].value("file_sha256").toString(), sha256_hex(content));

  // The retry's first step: the worker asks for the upload server before
  // it posts.
  ASSERT_NO_FATAL_FAILURE(
      expect_retry_one_interval_after(uploads[0].value("started_ms").toInteger(), failure_at));
  expect_uploaded_once(content);

  // The run is over: nothing else goes up.
  pump_for(2000);
  EXPECT_EQ(calls("upload").size(), 2);
  EXPECT_TRUE(program->running()) << program->how_it_ended().toStdString();
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NetworkFaultRow,
    ::testing::Values(NetworkFault{"dropped_mid_body", "drop", "after=100000"},
                      NetworkFault{"server_error_503", "status", "status=503"},
                      NetworkFault{"empty_reply", "empty", ""},
                      // The service stops reading mid-body and never answers:
                      // the program must give up by itself.
                      NetworkFault{"stalled_server", "stall", "after=100000&seconds=300"}),
    [](const ::testing::TestParamInfo<NetworkFault>& info) { return info.param.name; });

using ServiceRestartRow = RetryRow;

TEST_F(ServiceRestartRow, AnUploadCutByAServiceCrashFinishesAfterTheRestart) {
  write_settings("history=1\nqueue=0\naupos=1");
  const QString file = make_file("row.bin", kFileBytes);
  const QByteArray content = read_file(file);
  // About ten seconds on the way: the crash finds it in flight.
  service.fault("upload", "slow", "rate=40000");
  ASSERT_TRUE(start_program({file}));
  const QString incoming = service.root() + "/incoming";
  ASSERT_TRUE(wait_for([&] { return !QDir(incoming).entryList(QDir::Files).isEmpty(); }, 60000))
      << "the upload did not begin";

  // The connection breaks here; the program's failure comes at once (it is
  // read later: starting the service again keeps this test busy a while).
  const qint64 cut_at = QDateTime::currentMSecsSinceEpoch();
  service.kill_now();
  ASSERT_TRUE(service.start_again());
  // Same port, same data folder; what the crash cut off is not kept.
  EXPECT_TRUE(QDir(incoming).entryList(QDir::Files).isEmpty());

  ASSERT_NO_FATAL_FAILURE(wait_for_failure_and_retry(30000));

  // The restarted service saw the retry alone, after the interval.
  const QList<QJsonObject> uploads = calls("upload");
  ASSERT_EQ(uploads.size(), 1);
  EXPECT_EQ(uploads[0].value("status").toInt(), 200);
  EXPECT_EQ(uploads[0].value("file_sha256").toString(), sha256_hex(content));
  ASSERT_NO_FATAL_FAILURE(expect_retry_one_interval_after(0, cut_at));
  expect_uploaded_once(content);
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
}

}  // namespace
}  // namespace matrix
