// Scripted faults, broken clients, shutdown and the loopback-only rule.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include "refservice_helpers.h"

using namespace vx::test;

namespace {

// The info request serves as a cheap probe: its normal answer is "1,V1.2", so one plain call tells
// whether a fault is still queued for it.
QString info_url(const LocalService& svc) {
  return svc.base_url() + "/cgi-bin/upload.cgi?intsysdata=1";
}

// Waits until the root holds no files (the service notices a lost client a
// moment later than the client itself).
bool root_empties(const LocalService& svc, int timeout_ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeout_ms) {
    if (svc.stored_files().isEmpty()) return true;
    QThread::msleep(50);
  }
  // One last look after the deadline, since the file may have gone during the final 50 ms sleep.
  return svc.stored_files().isEmpty();
}

TEST(RefServiceFaults, StatusEmptyAndDropOnReplies) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  // A status of 0 stands for a reply that did not arrive whole. A drop with after=0 cuts the
  // connection before the first body byte, so there the 0 goes with an empty body.
  const struct {
    const char* mode;
    const char* params;
    int status;
    QByteArray body;
  } cases[] = {
      {"status", "status=503", 503, "error 503\n"},
      {"status", "status=404", 404, "error 404\n"},
      {"empty", "", 200, ""},
      {"drop", "after=0", 0, ""},
  };
  for (const auto& c : cases) {
    svc.fault("info", c.mode, c.params);
    const HttpReply r = http_request("GET", info_url(svc), {}, {}, 10000);
    EXPECT_EQ(r.status, c.status) << c.mode << " " << c.params << " " << r.error.toStdString();
    EXPECT_EQ(r.body, c.body) << c.mode;
    // One request only: the next one is normal again.
    EXPECT_EQ(http_get(info_url(svc)), "1,V1.2") << c.mode;
  }
}

TEST(RefServiceFaults, CountAndQueueOrder) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  // The count of 2 answers the first two requests with 500. The third takes the empty fault queued
  // behind it, and the fourth finds the queue used up and gets the normal answer.
  svc.fault("info", "status", "status=500", 2);
  svc.fault("info", "empty");
  // Queued under another call, so the four info requests below must not use it up. Without the
  // reset the premium request would get this 502.
  svc.fault("premium", "status", "status=502");
  EXPECT_EQ(http_request("GET", info_url(svc)).status, 500);
  EXPECT_EQ(http_request("GET", info_url(svc)).status, 500);
  const HttpReply third = http_request("GET", info_url(svc));
  EXPECT_EQ(third.status, 200);
  EXPECT_TRUE(third.body.isEmpty());
  EXPECT_EQ(http_get(info_url(svc)), "1,V1.2");
  // Faults of another call were left alone, and reset drops them.
  svc.reset();
  EXPECT_EQ(http_request("GET", svc.base_url() + "/cgi-bin/premium.cgi?accountid=a&password=b&ru=1")
                .status,
            200);
  // The reset clears the request log too: only the premium request is counted, where the four info
  // requests before it would have made five.
  EXPECT_EQ(svc.requests().size(), 1);
}

TEST(RefServiceFaults, BadFaultRequestsAreRefused) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  // Among the rules broken here: slow needs a rate, 99 is below the range of HTTP status codes, a
  // stall of 601 seconds is one more than ShutdownEndsAStall asks for, and a count of 0 would hit
  // nothing. A stall with an offset is refused for info, though an upload may have one.
  for (const char* q : {"call=nope&mode=empty", "call=info&mode=explode", "call=info&mode=slow",
                        "call=info&mode=status&status=99", "call=info&mode=stall&seconds=601",
                        "call=info&mode=drop&after=-1", "call=info&mode=empty&count=0",
                        "call=info&mode=stall&after=10", "call=upload&mode=stall&after=x"})
    EXPECT_EQ(http_request("POST", svc.base_url() + "/_control/fault?" + q).status, 400) << q;
  // A refused fault must not stay queued, or this plain request would run into it.
  EXPECT_EQ(http_get(info_url(svc)), "1,V1.2");
}

TEST(RefServiceFaults, TruncatedReplyAfterSomeBytes) {
  QTemporaryDir dir;
  const QByteArray program = test_bytes(200000);
  LocalService svc(update_file_config(dir, program));
  ASSERT_TRUE(svc.start());
  svc.fault("update", "drop", "after=1000");
  const HttpReply r =
      http_request("GET", svc.base_url() + "/software/vondrixuploader/update.exe", {}, {}, 10000);
  // The client reports a body shorter than announced as status 0 with its own error text, but
  // keeps the bytes it got. That lets the cut be checked to the byte: 1000 of 200000 arrive.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.error, "truncated body");
  EXPECT_EQ(r.body, program.left(1000));
}

TEST(RefServiceFaults, DropMidUploadLeavesNoFile) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  svc.fault("upload", "drop", "after=65536");
  // 4 MiB is 64 times the drop offset, so the connection goes while most of the file is still
  // unsent.
  const QByteArray data = test_bytes(4 * 1024 * 1024);
  const HttpReply r = upload(svc, {{"toolmode2", "1"}, file_part("big.bin", data)}, {}, 20000);
  EXPECT_EQ(r.status, 0) << r.body.toStdString();
  // The client can see the close before the service has removed its partial file, so this waits
  // instead of looking once.
  EXPECT_TRUE(root_empties(svc)) << svc.stored_files().join(",").toStdString();
  const QJsonObject rec = svc.requests().last().toObject();
  EXPECT_EQ(rec["call"].toString(), "upload");
  EXPECT_EQ(rec["fault"].toString(), "drop");
  EXPECT_FALSE(rec["complete"].toBool());
  // The two bounds show that the cut came at or after the offset, but before the whole file was
  // read.
  EXPECT_GE(rec["file_size"].toInteger(), 65536);
  EXPECT_LT(rec["file_size"].toInteger(), data.size());
  // The next upload goes through.
  EXPECT_TRUE(
      upload(svc, {{"toolmode2", "1"}, file_part("a", "b")}).body.startsWith("savedfiles=1"));
}

TEST(RefServiceFaults, UploadWithStatusOrEmptyKeepsNothing) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  svc.fault("upload", "status", "status=500");
  EXPECT_EQ(upload(svc, {{"toolmode2", "1"}, file_part("a", "b")}).status, 500);
  svc.fault("upload", "empty");
  const HttpReply r = upload(svc, {{"toolmode2", "1"}, file_part("a", "b")});
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.body.isEmpty());
  EXPECT_TRUE(svc.stored_files().isEmpty());
  // Both were read in full and recorded.
  const QJsonArray reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 2);
  // The file holds the single byte "b", so a size of 1 on the second record shows that the body
  // was parsed although nothing of it was kept.
  EXPECT_EQ(reqs[1].toObject()["file_size"].toInteger(), 1);
}

TEST(RefServiceFaults, StallDelaysTheAnswer) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  svc.fault("info", "stall", "seconds=2");
  const HttpReply r = http_request("GET", info_url(svc), {}, {}, 10000);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "1,V1.2");
  // 1900 instead of 2000 leaves 100 ms for differences between the clocks of the two processes.
  EXPECT_GE(r.elapsed_ms, 1900);
  // A client that gives up first gets nothing.
  svc.fault("info", "stall", "seconds=3");
  // The client's limit of 1 second runs out well before the 3 second stall does.
  const HttpReply early = http_request("GET", info_url(svc), {}, {}, 1000);
  EXPECT_EQ(early.status, 0);
}

// A server that stops reading mid-body: the client hears nothing, then the
// connection closes, and nothing of the upload is kept.
TEST(RefServiceFaults, StallMidUploadHoldsTheBodyThenClosesKeepingNothing) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  svc.fault("upload", "stall", "after=65536&seconds=2");
  // More than the socket buffers hold, so the client is still sending.
  const QByteArray data = test_bytes(16 * 1024 * 1024);
  // The client may wait 20 seconds, ten times the hold, so it is the service that ends the
  // exchange.
  const HttpReply r = upload(svc, {{"toolmode2", "1"}, file_part("held.bin", data)}, {}, 20000);
  EXPECT_EQ(r.status, 0) << r.body.toStdString();
  EXPECT_GE(r.elapsed_ms, 1900);
  EXPECT_TRUE(root_empties(svc)) << svc.stored_files().join(",").toStdString();
  // On record once, from the moment the hold began.
  const QJsonArray reqs = svc.requests();
  // The hold and the close that follows belong to one request and must not leave two records.
  ASSERT_EQ(reqs.size(), 1);
  const QJsonObject rec = reqs[0].toObject();
  EXPECT_EQ(rec["fault"].toString(), "stall");
  EXPECT_FALSE(rec["complete"].toBool());
  EXPECT_GE(rec["file_size"].toInteger(), 65536);
  EXPECT_LT(rec["file_size"].toInteger(), data.size());
  // Read after the records were fetched, so neither time may lie beyond it. The one minute window
  // also catches a wrong unit: seconds since the epoch would be about a thousand times too small.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  EXPECT_LE(rec["started_ms"].toInteger(), rec["ended_ms"].toInteger());
  EXPECT_GT(rec["started_ms"].toInteger(), now - 60000);
  EXPECT_LE(rec["ended_ms"].toInteger(), now);
  // The next upload goes through.
  EXPECT_TRUE(
      upload(svc, {{"toolmode2", "1"}, file_part("a", "b")}).body.startsWith("savedfiles=1"));
}

TEST(RefServiceFaults, ShutdownEndsAStall) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  // Far longer than the 8 seconds allowed below, so the test passes only if stopping breaks into
  // the stall.
  svc.fault("info", "stall", "seconds=600");
  // A raw socket sends the request without waiting for a reply, which leaves this thread free to
  // stop the service during the stall.
  QTcpSocket sock;
  sock.connectToHost("127.0.0.1", svc.port());
  ASSERT_TRUE(sock.waitForConnected(5000));
  sock.write("GET /cgi-bin/upload.cgi?intsysdata=1 HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(sock.waitForBytesWritten(5000));
  // Wait until the service has the request, then stop it.
  QElapsedTimer clock;
  // The request shows up in the log while its answer is still held back, so the log tells when the
  // stall has been reached.
  clock.start();
  while (svc.requests().isEmpty() && clock.elapsed() < 5000) QThread::msleep(20);
  ASSERT_EQ(svc.requests().size(), 1);
  // Restarted so that only the stop is timed, not the wait for the request.
  clock.restart();
  EXPECT_EQ(svc.stop(8000), 0);
  EXPECT_LT(clock.elapsed(), 8000);
}

TEST(RefServiceFaults, SlowReplyAndSlowUpload) {
  QTemporaryDir dir;
  const QByteArray program = test_bytes(48 * 1024);
  LocalService svc(update_file_config(dir, program));
  ASSERT_TRUE(svc.start());

  svc.fault("update", "slow", "rate=32768");
  const HttpReply r =
      http_request("GET", svc.base_url() + "/software/vondrixuploader/update.exe", {}, {}, 20000);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, program);
  // The full time would be 49152 / 32768 = 1.5 seconds; the lower floor leaves 0.3 seconds of
  // slack.
  EXPECT_GE(r.elapsed_ms, 1200);  // 48 KiB at 32 KiB/s

  svc.fault("upload", "slow", "rate=32768");
  const QByteArray data = test_bytes(64 * 1024);
  const HttpReply u = upload(svc, {{"toolmode2", "1"}, file_part("s.bin", data)}, {}, 20000);
  EXPECT_TRUE(u.body.startsWith("savedfiles=1")) << u.error.toStdString();
  // Here the rate limits how fast the body is taken in: 65536 / 32768 = 2 seconds, less 0.2
  // seconds of slack.
  EXPECT_GE(u.elapsed_ms, 1800);  // 64 KiB at 32 KiB/s

  const HttpReply fast =
      http_request("GET", svc.base_url() + "/software/vondrixuploader/update.exe");
  EXPECT_EQ(fast.body, program);
  // Both slow faults are used up. A reply still held to the old rate would need about 1.5 seconds
  // and fail this limit.
  EXPECT_LT(fast.elapsed_ms, 1000);
}

TEST(RefServiceClients, DisconnectMidBodyLeavesNoFile) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  // The boundary "bb" must match the one in the hand-written header below, or the service could
  // not split the body into its parts.
  const QByteArray body =
      multipart_body({{"toolmode2", "1"}, file_part("cut.bin", test_bytes(2 * 1024 * 1024))}, "bb");
  QTcpSocket sock;
  sock.connectToHost("127.0.0.1", svc.port());
  ASSERT_TRUE(sock.waitForConnected(5000));
  // Content-Length announces the whole body although only half is sent, so the service goes on
  // waiting for the rest until the connection breaks.
  sock.write(
      "POST /cgi-bin/upload.cgi HTTP/1.1\r\nHost: up1cg.localhost\r\n"
      "Content-Type: multipart/form-data; boundary=bb\r\nContent-Length: " +
      QByteArray::number(body.size()) + "\r\n\r\n");
  sock.write(body.left(body.size() / 2));
  while (sock.bytesToWrite() > 0) ASSERT_TRUE(sock.waitForBytesWritten(5000));
  // The partial file exists while the body is coming in.
  QElapsedTimer clock;
  clock.start();
  while (svc.stored_files().isEmpty() && clock.elapsed() < 5000) QThread::msleep(20);
  // Without this check the test would also pass if no file had been started, and the clean-up
  // after the abort would prove nothing.
  EXPECT_FALSE(svc.stored_files().isEmpty());
  // Closes the socket at once instead of finishing the exchange, as a client that crashes would.
  sock.abort();
  EXPECT_TRUE(root_empties(svc)) << svc.stored_files().join(",").toStdString();
  const QJsonObject rec = svc.requests().last().toObject();
  EXPECT_EQ(rec["call"].toString(), "upload");
  EXPECT_FALSE(rec["complete"].toBool());
}

// A service killed mid-upload and started again on its port and folder:
// the part file the crash left is not taken for anything.
TEST(RefServiceCli, StartsAgainOnItsPortAndDropsWhatACrashCutOff) {
  LocalService svc;
  ASSERT_TRUE(svc.start());
  // Taken before the kill, to compare with the port after the restart.
  const quint16 port = svc.port();
  // The leftover is planted by hand under the incoming folder, so the test needs no upload timed
  // to be cut off at the right moment.
  QFile leftover(svc.root() + "/incoming/0123456789abcdef.part");
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.write("cut off");
  leftover.close();
  svc.kill_now();
  EXPECT_FALSE(svc.running());
  ASSERT_TRUE(svc.start_again());
  EXPECT_EQ(svc.port(), port);
  // The planted file must be gone by the time the service is up again, not merely left out of
  // later answers.
  EXPECT_TRUE(svc.stored_files().isEmpty()) << svc.stored_files().join(",").toStdString();
  EXPECT_EQ(http_get(info_url(svc)), "1,V1.2");
}

TEST(RefServiceCli, RefusesNonLoopbackAddresses) {
  QTemporaryDir dir;
  const QString bin = service_binary();
  ASSERT_FALSE(bin.isEmpty());
  // The last two are loopback addresses and fail for their port: one has none, the other is above
  // 65535.
  for (const char* addr : {"0.0.0.0:0", "192.168.1.10:0", "[::]:0", "example.com:0", "10.0.0.1:80",
                           "127.0.0.1", "127.0.0.1:70000"}) {
    QProcess p;
    p.start(bin, {"--listen", addr, "--root", dir.path()});
    // An address taken by mistake would leave the service running, so this wait would time out and
    // fail.
    ASSERT_TRUE(p.waitForFinished(10000)) << addr;
    EXPECT_EQ(p.exitCode(), 2) << addr;
    // Standard output is where a started service reports its address, so it must stay empty here
    // while the reason goes to standard error.
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << addr;
    EXPECT_FALSE(p.readAllStandardError().isEmpty()) << addr;
  }
  // Other loopback forms are fine.
  for (const char* addr : {"localhost:0", "127.0.0.2:0"}) {
    QProcess p;
    p.start(bin, {"--listen", addr, "--root", dir.path()});
    ASSERT_TRUE(p.waitForReadyRead(10000)) << addr;
    EXPECT_TRUE(p.readLine().startsWith("listening on 127.0.0.")) << addr;
    p.terminate();  // SIGTERM
    ASSERT_TRUE(p.waitForFinished(10000)) << addr;
    // A process that died of the signal would count as a crash exit. A normal exit with code 0
    // shows that the service handles SIGTERM and ends by itself.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << addr;
    EXPECT_EQ(p.exitCode(), 0) << addr;
  }
}

TEST(RefServiceCli, RefusesBadConfig) {
  QTemporaryDir dir;
  const struct {
    const char* what;
    QByteArray text;
  } cases[] = {
      {"unknown section", "[other]\nx=1\n"},
      {"unknown key", "[service]\nsever=1\n"},
      {"short key", "[service]\nupdate_secret_key=abcd\n"},
      {"account without number", "[premium]\nalice=secret\n"},
      {"key outside a section", "server=1\n"},
  };
  for (const auto& c : cases) {
    // The cases share one file name, so the file is truncated for each; a longer text from the
    // case before would otherwise leave its tail behind.
    QFile f(dir.filePath("bad.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.text);
    f.close();
    QProcess p;
    p.start(service_binary(),
            {"--listen", "127.0.0.1:0", "--root", dir.filePath("root"), "--config", f.fileName()});
    ASSERT_TRUE(p.waitForFinished(10000)) << c.what;
    // The same exit code as for a refused address: the service ends before it listens.
    EXPECT_EQ(p.exitCode(), 2) << c.what;
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << c.what;
  }
}

}  // namespace
