// The server-information call fails (not the upload) while files wait in the
// queue: nothing goes up without an upload server; the call is made again
// after the reconnect interval, and then every file goes up once.
//   - the start-up query: the restored files wait for a server number; the
//     query is tried again and its reply starts the run;
//   - the query for the second file: the one asked while the first file goes
//     up fails, and so does the one its worker then makes itself; the row is
//     tried again like a failed upload, and the run goes on with the rows
//     after it.

#include "matrix_row.h"
#include "support/wait.h"

namespace matrix {
namespace {

struct InfoFault {
  const char* name;
  bool start_up;  // the start-up query fails; else the query before the second file
  const char* mode;
  const char* params;
};

void PrintTo(const InfoFault& f, std::ostream* os) { *os << f.name; }

class ServerInfoRow : public MatrixRow, public ::testing::WithParamInterface<InfoFault> {};

TEST_P(ServerInfoRow, TheFilesWaitAndGoUpOnceAfterTheInterval) {
  const InfoFault& fault = GetParam();
  write_settings("history=1\nqueue=1\naupos=1");
  const QStringList files = {make_file("first.bin", 150000), make_file("second.bin", 5000),
                             make_file("third.bin", 5001)};
  put_file(app_file("~queue.tmp"), (files.join("\r\n") + "\r\n").toLocal8Bit());

  if (fault.start_up) {
    service.fault("info", fault.mode, fault.params);
  } else {
    // The start-up query and the first file's pass. (An error status, not a
    // dropped connection: libcurl asks once more by itself when a kept
    // connection closes without a reply.)
    service.fault("info", fault.mode, QString(fault.params) + "&skip=2", 2);
  }
  ASSERT_TRUE(start_program());

  // The last of the failed queries: the one that failed the row.
  const int failures = fault.start_up ? 1 : 2;
  QJsonObject failed;
  ASSERT_TRUE(wait_for(
      [&] {
        int seen = 0;
        for (const QJsonObject& r : calls("info"))
          if (r.value("fault").toString() == fault.mode) {
            failed = r;
            ++seen;
          }
        return seen == failures;
      },
      60000))
      << program->log_text().toStdString();
  const qint64 failed_at = failed.value("started_ms").toInteger();
  if (!fault.start_up) {
    // The failed try is reported with the file's name.
    EXPECT_TRUE(program->wait_for_log("second.bin: ", 10000)) << program->log_text().toStdString();
  }
  // While the retry waits, the saved queue holds every file not yet up.
  pump_for(2000);
  const qsizetype done = stored_uploads().size();
  EXPECT_EQ(done, fault.start_up ? 0 : 1);
  EXPECT_EQ(saved_queue(), files.mid(done));

  ASSERT_TRUE(wait_for([&] { return history_lines().size() >= files.size(); }, 90000))
      << program->log_text().toStdString();
  // The next server-information request is the retry, one interval after
  // the failure; no upload went out in between.
  qint64 retry = -1;
  ASSERT_NO_FATAL_FAILURE(expect_retry_one_interval_after(failed_at, failed_at, &retry));
  for (const QJsonObject& r : calls("upload")) {
    const qint64 at = r.value("started_ms").toInteger();
    EXPECT_FALSE(at > failed_at && at < retry) << r.value("file_name").toString().toStdString();
  }
  EXPECT_TRUE(wait_for([&] { return !saved_queue_exists(); }, 10000));
  expect_each_stored_once(files);
  // No upload was tried without a server, none twice.
  EXPECT_EQ(calls("upload").size(), files.size());
  EXPECT_EQ(program->stop(), 0) << program->how_it_ended().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ServerInfoRow,
    ::testing::Values(InfoFault{"start_up_query_503", true, "status", "status=503"},
                      InfoFault{"worker_query_500", false, "status", "status=500"}),
    [](const ::testing::TestParamInfo<InfoFault>& info) { return info.param.name; });

}  // namespace
}  // namespace matrix
