// The real program killed without warning and started again: every queued
// file is uploaded exactly once across both runs, and a finished run is not
// sent again.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "support/local_service.h"
#include "support/wait.h"

namespace {

QString program() {
  const QString bin = qEnvironmentVariable("VX_BIN_DIR");
  return (bin.isEmpty() ? QCoreApplication::applicationDirPath() + "/../bin" : bin) +
         "/vondrix-uploader";
}

class CrashRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(service.start());
    const QByteArray hostport = "127.0.0.1:" + QByteArray::number(service.port());
    QFile ini(home.path() + "/settings.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Automatic upload and a saved queue; no update check.
    ini.write(
        "[general]\r\nhistory=1\r\nqueue=1\r\naupos=1\r\nupdate=0\r\n"
        "[display]\r\nstayontop=0\r\n"
        "[service]\r\nsite=" +
        hostport + "\r\ndownload=" + hostport + "\r\nuploadhost=up{server}{carrier}.localhost:" +
        QByteArray::number(service.port()) + "\r\n");
    ini.close();
    env = QProcessEnvironment::systemEnvironment();
    env.insert("VONDRIX_HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("QT_QPA_PLATFORM", "offscreen");
  }
  void TearDown() override { kill_program(); }

  void start_program(const QStringList& args = {}) {
    proc = std::make_unique<QProcess>();
    proc->setProcessEnvironment(env);
    proc->setProcessChannelMode(QProcess::ForwardedChannels);
    proc->start(program(), args);
    ASSERT_TRUE(proc->waitForStarted(10000));
    ASSERT_TRUE(wait_for([this] { return QFile::exists(runtime.path() + "/VondrixUploader.sock"); },
                         30000));
  }
  void kill_program() {
    if (!proc || proc->state() == QProcess::NotRunning) return;
    ::kill(pid_t(proc->processId()), SIGKILL);
    EXPECT_TRUE(proc->waitForFinished(10000));
  }
  int hand_over(const QString& path) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program(), {path});
    EXPECT_TRUE(second.waitForFinished(30000));
    return second.exitCode();
  }

  QString make_file(const QString& name, int bytes, char fill) {
    QFile f(home.path() + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, fill));
    return f.fileName();
  }
  QStringList saved_queue() const {
    QFile f(home.path() + "/~queue.tmp");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
  }
  // Uploads the service stored, counted by file name.
  QMap<QString, int> stored_uploads() {
    QMap<QString, int> n;
    for (const auto& v : service.requests()) {
      const QJsonObject r = v.toObject();
      if (r.value("call").toString() == "upload" && r.value("complete").toBool() &&
          r.value("status").toInt() == 200)
        n[r.value("file_name").toString()] += 1;
    }
    return n;
  }
  int requests_of(const QString& call) {
    int n = 0;
    for (const auto& v : service.requests())
      if (v.toObject().value("call").toString() == call) ++n;
    return n;
  }

  QTemporaryDir home, runtime;
  vx::test::LocalService service;
  QProcessEnvironment env;
  std::unique_ptr<QProcess> proc;
};

TEST_F(CrashRestart, EveryFileIsUploadedOnceAcrossAKill) {
  const QStringList files = {make_file("one.bin", 2000000, '1'), make_file("two.bin", 3000, '2'),
                             make_file("three.bin", 3000, '3'), make_file("four.bin", 3000, '4')};
  // The first file crawls up at 20 KB/s: the kill finds it in flight.
  service.fault("upload", "slow", "rate=20000");
  start_program();
  EXPECT_EQ(hand_over(files[0]), 0);
  ASSERT_TRUE(wait_for([this] {
    for (const QString& f : service.stored_files())
      if (f.startsWith("incoming/")) return true;
    return false;
  })) << "the first upload did not begin";
  for (int i = 1; i < 4; ++i) EXPECT_EQ(hand_over(files[i]), 0);
  // The second copy's answer comes once its file is in the saved queue: the
  // kill follows at once, and all four are there behind the one in flight.
  EXPECT_EQ(saved_queue(), files);
  ASSERT_TRUE(stored_uploads().isEmpty());
  kill_program();

  start_program();
  ASSERT_TRUE(wait_for([this] { return stored_uploads().size() == 4; }, 60000));
  // The run ends by itself; nothing unfinished is left in the saved queue.
  ASSERT_TRUE(wait_for([this] { return !QFile::exists(home.path() + "/~queue.tmp"); }, 10000));
  const QMap<QString, int> once = {
      {"one.bin", 1}, {"two.bin", 1}, {"three.bin", 1}, {"four.bin", 1}};
  EXPECT_EQ(stored_uploads(), once);

  // Killed after the run ended: the next start sends nothing again.
  kill_program();
  const int infos = requests_of("info"), uploads = requests_of("upload");
  start_program();
  // The server-information reply is what starts a restored queue; give it
  // time to arrive and to start whatever it would start.
  ASSERT_TRUE(wait_for([&] { return requests_of("info") > infos; }, 30000));
  pump_for(3000);
  EXPECT_EQ(stored_uploads(), once);
  EXPECT_EQ(requests_of("upload"), uploads);
}

}  // namespace
