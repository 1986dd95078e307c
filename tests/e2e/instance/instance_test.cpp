#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <thread>
#include <utility>
#include <vector>

#include "app/single_instance.h"
#include "settings/program_constants.h"
#include "support/files.h"
#include "support/local_service.h"
#include "support/print_qt.h"
#include "support/program_binary.h"
#include "support/vnc_keys.h"
#include "support/wait.h"
#include "ui/dialogs.h"

namespace {

// Two real copies of the program on one private runtime folder and home.
class TwoCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(runtime.isValid());
    QFile ini(home.path() + "/settings.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // No automatic upload, no update check: nothing leaves the machine.
    ini.write(
        "[general]\r\naupos=0\r\nupdate=0\r\nqueue=1\r\n"
        "[service]\r\nsite=127.0.0.1:9\r\n");
    ini.close();
    env = QProcessEnvironment::systemEnvironment();
    env.insert("VONDRIX_HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Freed memory is filled, so a use after free inside Qt (which the
    // sanitizer cannot see) crashes here as it does in a release build.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? "" : asan + ":") + "max_free_fill_size=1048576");
  }
  void TearDown() override {
    if (first.state() != QProcess::NotRunning) {
      first.kill();
      first.waitForFinished(5000);
    }
  }

  void start_first(const QStringList& args = {}) {
    QProcessEnvironment first_env = env;
    if (!first_platform.isEmpty()) first_env.insert("QT_QPA_PLATFORM", first_platform);
    first.setProcessEnvironment(first_env);
    first.setProcessChannelMode(capture_errors ? QProcess::ForwardedOutputChannel
                                               : QProcess::ForwardedChannels);
    first.start(program_binary(), args);
    ASSERT_TRUE(first.waitForStarted(10000));
    // Ready once its socket is there.
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(runtime.path() + "/VondrixUploader.sock") && t.elapsed() < 20000)
      QTest::qWait(50);
    ASSERT_TRUE(QFile::exists(runtime.path() + "/VondrixUploader.sock"));
  }

  int run_second(const QStringList& args) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(program_binary(), args);
    EXPECT_TRUE(second.waitForFinished(30000));
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  // Ends the first copy the way a logout does and returns its saved queue.
  QStringList stop_first_and_read_queue() {
    ::kill(pid_t(first.processId()), SIGTERM);
    EXPECT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    QFile f(home.path() + "/~queue.tmp");
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.endsWith("\r\n"));
    return text.split("\r\n", Qt::SkipEmptyParts);
  }

  // Sends `sig` to the first copy and waits for it to end normally, with
  // exit code 0.
  void end_first_by(int sig) {
    ::kill(pid_t(first.processId()), sig);
    ASSERT_TRUE(first.waitForFinished(10000)) << "still running after " << strsignal(sig);
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
  }

  QByteArray home_file(const QString& name) const { return file_bytes(home.path() + "/" + name); }

  // Sockets the first copy holds open (its listener, its signal pair and one
  // for each connection it has accepted and not yet let go).
  int first_copy_sockets() const {
    const QDir fds(QString("/proc/%1/fd").arg(first.processId()));
    int n = 0;
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
      if (fd.symLinkTarget().contains("socket:")) ++n;
    return n;
  }

  // The first copy shows its windows on the vnc platform, so a test can
  // press keys in it like a person.
  quint16 use_vnc() {
    const quint16 port = vx::test::free_loopback_port();
    first_platform = QString("vnc:size=1024x768:port=%1").arg(port);
    return port;
  }

  QString make_file(const QString& name, const QByteArray& bytes) {
    const QString path = home.path() + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  QTemporaryDir home, runtime;
  QProcessEnvironment env;
  QString first_platform;       // the first copy's, when not offscreen
  bool capture_errors = false;  // the first copy's log (standard error) is read, not shown
  QProcess first;
};

// A hand-over waits while a box of the running copy is open (the refusal
// of an empty file handed over before); its sender is killed before the user
// answers. Closing the box then must not take the first copy down, and the
// first copy still takes what was handed over and the next hand-over.
TEST_F(TwoCopies, ASenderThatDiesWhileTheBoxIsOpenLeavesTheFirstCopyRunning) {
  const quint16 port = use_vnc();
  start_first();
  // Answered at once; the refusal's box opens after the answer.
  EXPECT_EQ(run_second({make_file("empty.txt", "")}), 0);
  const QString waiting = make_file("waiting.txt", "data");
  QProcess second;
  second.setProcessEnvironment(env);
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  QTest::qWait(1000);
  const int idle_sockets = first_copy_sockets();
  second.start(program_binary(), {waiting});
  ASSERT_TRUE(second.waitForStarted(10000));
  // The first copy holds the connection while the box waits for an answer.
  ASSERT_TRUE(wait_for([&] { return first_copy_sockets() > idle_sockets; }, 30000));
  QTest::qWait(1000);
  ASSERT_EQ(second.state(), QProcess::Running);  // still waiting for the reply
  second.kill();
  ASSERT_TRUE(second.waitForFinished(10000));
  // The first copy notices that its peer has gone (the box is still open).
  EXPECT_TRUE(wait_for([&] { return first_copy_sockets() == idle_sockets; }, 10000));
  QTest::qWait(300);
  ASSERT_TRUE(vx::test::press_key(port, vx::test::kKeyReturn));
  QTest::qWait(1500);
  ASSERT_EQ(first.state(), QProcess::Running);

  const QString later = make_file("later.txt", "data");
  EXPECT_EQ(run_second({later}), 0);
  EXPECT_EQ(stop_first_and_read_queue(), (QStringList{waiting, later}));
}

TEST_F(TwoCopies, ASecondCopyHandsItsPathOverAndEnds) {
  start_first();
  const QString path = home.path() + "/my files/a file with blanks.txt";
  QDir().mkpath(home.path() + "/my files");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("hello");
  f.close();
  EXPECT_EQ(run_second({path}), 0);
  // one with no argument ends too and queues nothing, and so does one whose
  // only argument is empty
  EXPECT_EQ(run_second({}), 0);
  EXPECT_EQ(run_second({""}), 0);
  // a double quote cannot travel inside the hand-over text: nothing is sent
  const QString quoted = home.path() + "/say \"hi\".txt";
  QFile q(quoted);
  ASSERT_TRUE(q.open(QIODevice::WriteOnly));
  q.close();
  EXPECT_EQ(run_second({quoted}), 2);
  EXPECT_EQ(stop_first_and_read_queue(), QStringList{path});
}

// Started with standard input, output and error closed (`<&- >&- 2>&-`):
// they are the null device, none is taken by a socket or file of the
// program's own, and a hand-over and a normal end work as ever.
TEST_F(TwoCopies, ClosedStandardDescriptorsAreTheNullDevice) {
  first.setChildProcessModifier([] {
    ::close(0);
    ::close(1);
    ::close(2);
  });
  start_first();
  for (int fd = 0; fd <= 2; ++fd)
    EXPECT_EQ(QFileInfo(QString("/proc/%1/fd/%2").arg(first.processId()).arg(fd))
                  .symLinkTarget()
                  .toStdString(),
              "/dev/null")
        << fd;
  const QString path = home.path() + "/handed.txt";
  put_file(path, "hello");
  EXPECT_EQ(run_second({path}), 0);
  EXPECT_EQ(stop_first_and_read_queue(), QStringList{path});
}

// Every argument goes to the intake, in the order given: the program's own
// at its start, and those a second copy hands over.
TEST_F(TwoCopies, EveryArgumentIsQueuedInOrderAtTheStartAndWhenHandedOver) {
  const QString a = make_file("a.txt", "a"), b = make_file("b.txt", "b");
  const QString c = make_file("c.txt", "c"), d = make_file("d.txt", "d");
  start_first({a, b});
  // The program's own arguments are in before a hand-over is sent.
  ASSERT_TRUE(wait_for([&] { return home_file("~queue.tmp").contains("b.txt"); }, 20000));
  EXPECT_EQ(run_second({c, "", d}), 0);
  EXPECT_EQ(stop_first_and_read_queue(), (QStringList{a, b, c, d}));
}

// --help and --version print their text and end: no window opens, no copy
// is started and nothing is handed over to a running one.
TEST_F(TwoCopies, HelpAndVersionAnswerWithoutAWindowOrAHandOver) {
  const QString version = "vondrix-uploader " + QString(program_version).replace(',', '.') + "\n";
  const QString a = make_file("a.txt", "a");
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "a copy runs" : "no copy runs");
    if (running) start_first();
    for (const auto& [args, text] : {std::pair{QStringList{"--help"}, QString("Usage: vondrix-uploader")},
                                     std::pair{QStringList{a, "--version"}, version}}) {
      QProcess p;
      p.setProcessEnvironment(env);
      p.start(program_binary(), args);
      ASSERT_TRUE(p.waitForFinished(20000)) << args.join(' ').toStdString();
      EXPECT_EQ(p.exitCode(), 0);
      const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
      EXPECT_TRUE(out.startsWith(text)) << out.toStdString();
      if (!running) {
        EXPECT_FALSE(QFile::exists(runtime.path() + "/VondrixUploader.sock"));
        EXPECT_FALSE(QFile::exists(runtime.path() + "/VondrixUploader.lock"));
      }
    }
  }
  EXPECT_TRUE(stop_first_and_read_queue().isEmpty());
}

TEST_F(TwoCopies, ARelativePathIsMadeAbsoluteBeforeItIsSent) {
  start_first();
  QFile f(home.path() + "/rel.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  QProcess second;
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(home.path());
  second.start(program_binary(), {"rel.txt"});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(stop_first_and_read_queue(),
            QStringList{QDir(home.path()).absoluteFilePath("rel.txt")});
}

// SIGTERM and SIGINT end the program within seconds whatever box is open,
// with the queue saved as at a normal close: the refusals' box of the
// saved-queue restore at start (before the window is ever shown), or a box
// that a hand-over waits for.
TEST_F(TwoCopies, ATerminationSignalEndsTheProgramWhileTheRestoreAsks) {
  const QString empty = make_file("empty.txt", "");
  const QString later = make_file("later.txt", "data");
  make_file("~queue.tmp", (empty + "\r\n" + later + "\r\n").toUtf8());
  start_first();
  // The restore is through; the empty file's box waits for an answer.
  QTest::qWait(2000);
  ASSERT_EQ(first.state(), QProcess::Running);
  ASSERT_NO_FATAL_FAILURE(end_first_by(SIGTERM));
  EXPECT_EQ(QString::fromUtf8(home_file("~queue.tmp")).split("\r\n", Qt::SkipEmptyParts),
            (QStringList{later}));
}

TEST_F(TwoCopies, ATerminationSignalEndsTheProgramWhileAHandOverAsks) {
  start_first();
  const QString queued = make_file("queued.txt", "data");
  EXPECT_EQ(run_second({queued}), 0);
  EXPECT_EQ(run_second({make_file("empty.txt", "")}), 0);  // its box stays open
  QTest::qWait(500);
  const int idle_sockets = first_copy_sockets();
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(program_binary(), {make_file("waiting.txt", "data")});
  ASSERT_TRUE(second.waitForStarted(10000));
  ASSERT_TRUE(wait_for([&] { return first_copy_sockets() > idle_sockets; }, 30000));
  QTest::qWait(1000);
  ASSERT_NO_FATAL_FAILURE(end_first_by(SIGINT));
  EXPECT_EQ(QString::fromUtf8(home_file("~queue.tmp")), queued + "\r\n");
  // The second copy is not looked at here.
  second.kill();
  second.waitForFinished(10000);
}

// A folder with one name the program refuses (a line break in it), handed
// over by a second copy that nobody watches: the second copy gets its answer
// at once, and the other files go up while the refusal's box waits.
TEST_F(TwoCopies, ARefusedNameInAHandedOverFolderHoldsUpNeitherTheSenderNorTheUploads) {
  vx::test::LocalService service;
  ASSERT_TRUE(service.start());
  const QString port = QString::number(service.port());
  make_file("settings.ini", ("[general]\r\naupos=1\r\nupdate=0\r\nqueue=1\r\n"
                             "[service]\r\nsite=127.0.0.1:" +
                             port + "\r\ndownload=127.0.0.1:" + port +
                             "\r\nuploadhost=up{server}{carrier}.localhost:" + port + "\r\n")
                                .toUtf8());
  start_first();
  QDir().mkpath(home.path() + "/folder");
  for (const char* name :
       {"folder/one.txt", "folder/odd\nname.txt", "folder/two.txt", "folder/three.txt"})
    make_file(QString::fromUtf8(name), QByteArray("contents of ") + name);
  QProcess second;
  second.setProcessEnvironment(env);
  second.setProcessChannelMode(QProcess::ForwardedChannels);
  second.start(program_binary(), {home.path() + "/folder"});
  ASSERT_TRUE(second.waitForFinished(15000)) << "the second copy waits for the box";
  EXPECT_EQ(second.exitCode(), 0);
  const auto uploads = [&] {
    int n = 0;
    for (const auto& r : service.requests()) n += r.toObject().value("call").toString() == "upload";
    return n;
  };
  EXPECT_TRUE(wait_for([&] { return uploads() == 3; }, 30000)) << uploads() << " uploads";
  QTest::qWait(1000);
  EXPECT_EQ(uploads(), 3);
  ASSERT_EQ(first.state(), QProcess::Running);
  ASSERT_NO_FATAL_FAILURE(end_first_by(SIGTERM));
  EXPECT_FALSE(QFile::exists(home.path() + "/~queue.tmp")) << home_file("~queue.tmp").constData();
}

// A write beyond the file-size limit fails like a full disk; it does not
// kill the program (the settings written at start when German is chosen).
TEST_F(TwoCopies, AFileSizeLimitDoesNotKillTheProgram) {
  make_file("settings.ini",
            "[general]\r\naupos=0\r\nupdate=0\r\n[display]\r\nlanguage=german\r\n"
            "[service]\r\nsite=127.0.0.1:9\r\n");
  const QByteArray before = home_file("settings.ini");
  first.setChildProcessModifier([] {
    struct rlimit small {};
    small.rlim_cur = small.rlim_max = 256;
    ::setrlimit(RLIMIT_FSIZE, &small);
  });
  start_first();
  QTest::qWait(2000);
  ASSERT_EQ(first.state(), QProcess::Running);
  ASSERT_NO_FATAL_FAILURE(end_first_by(SIGTERM));
  EXPECT_EQ(home_file("settings.ini"), before);  // the failed save left the old file
}

// The history append after an upload meets the file-size limit: the write
// fails like one to a full disk (the program lives on, the file keeps its
// entries and gets no half one) instead of the signal ending the process.
TEST_F(TwoCopies, AHistoryAppendOverTheFileSizeLimitDoesNotKillTheProgram) {
  vx::test::LocalService service;
  ASSERT_TRUE(service.start());
  const QString port = QString::number(service.port());
  make_file("settings.ini", ("[general]\r\naupos=1\r\nupdate=0\r\nqueue=1\r\nhistory=1\r\n"
                             "[service]\r\nsite=127.0.0.1:" +
                             port + "\r\ndownload=127.0.0.1:" + port +
                             "\r\nuploadhost=up{server}{carrier}.localhost:" + port + "\r\n")
                                .toUtf8());
  constexpr rlim_t limit = 64 * 1024;
  QByteArray history;
  while (history.size() < qsizetype(limit))
    history += "old.txt|http://127.0.0.1/d/1|http://127.0.0.1/del/1|0.1 MB|01.01.2026 10:00\r\n";
  make_file("history.dat", history);
  const QString upload = make_file("up.txt", "some data to upload");
  first.setChildProcessModifier([] {
    struct rlimit small {};
    small.rlim_cur = small.rlim_max = limit;
    ::setrlimit(RLIMIT_FSIZE, &small);
  });
  start_first({upload});
  const auto uploaded = [&] {
    for (const auto& r : service.requests())
      if (r.toObject().value("call").toString() == "upload") return true;
    return false;
  };
  ASSERT_TRUE(wait_for(uploaded, 30000)) << "the file never reached the service";
  // The reply is read and the entry is appended in these seconds.
  QTest::qWait(3000);
  ASSERT_EQ(first.state(), QProcess::Running)
      << "ended by signal " << (first.exitStatus() == QProcess::CrashExit ? first.exitCode() : 0);
  ASSERT_NO_FATAL_FAILURE(end_first_by(SIGTERM));
  // The close saves only unfinished rows: no saved queue means the upload
  // was finished, and with it the history append was tried.
  EXPECT_FALSE(QFile::exists(home.path() + "/~queue.tmp")) << "the upload never finished";
  EXPECT_EQ(home_file("history.dat"), history);
}

// A name whose bytes are no UTF-8 (0xE9 from an old Latin-1 disk) reaches
// the program with U+FFFD in place of the byte. Here a second file carries
// exactly that replaced name: it must not be sent in place of the first, and
// the second copy's exit code says nothing was queued. (Without such a
// second file the running copy gets the name and refuses it with a message.)
TEST_F(TwoCopies, ANameThatIsNotTextIsNeverSentAsAnotherFile) {
  start_first();
  const QByteArray raw = QFile::encodeName(home.path()) + "/caf\xe9.txt";
  const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "data", 4), 4);
  ::close(fd);
  QFile other(home.path() + "/caf\ufffd.txt");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("other");
  other.close();
  // QProcess would re-encode the argument; the raw bytes go through exec.
  const QByteArray exe = QFile::encodeName(program_binary());
  char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>(raw.constData()), nullptr};
  QList<QByteArray> env_bytes;
  for (const QString& e : env.toStringList()) env_bytes << e.toLocal8Bit();
  std::vector<char*> envp;
  for (QByteArray& e : env_bytes) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, exe.constData(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  const bool ended = wait_for([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30000);
  if (!ended) ::kill(pid, SIGKILL);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(stop_first_and_read_queue(), QStringList{});
  ::unlink(raw.constData());  // out of reach of the temporary folder's clean-up
}

// The first copy holds four saved files and shows a box; a second copy waits
// to hand its file over; the first is ended (a logout). The waiting copy
// becomes the program (it takes the lock), and a third copy started after it
// hands its file to it: one program, and every file reaches the service once.
TEST_F(TwoCopies, ACopyWhoseHandOverGotNoAnswerBecomesTheOneProgram) {
  vx::test::LocalService service;
  ASSERT_TRUE(service.start());
  const QString port = QString::number(service.port());
  make_file("settings.ini", ("[general]\r\naupos=1\r\nupdate=0\r\nqueue=1\r\n"
                             "[service]\r\nsite=127.0.0.1:" +
                             port + "\r\ndownload=127.0.0.1:" + port +
                             "\r\nuploadhost=up{server}{carrier}.localhost:" + port + "\r\n")
                                .toUtf8());
  // The first copy's server query gets no answer, so it uploads nothing.
  service.fault("info", "stall", "seconds=600");
  QStringList saved;
  for (int i = 1; i <= 4; ++i)
    saved << make_file(QString("saved%1.txt").arg(i), "saved " + QByteArray::number(i));
  make_file("~queue.tmp", (saved.join("\r\n") + "\r\n").toUtf8());
  // Its own argument, an empty file, opens a box.
  start_first({make_file("empty.txt", "")});
  QTest::qWait(1500);
  const int idle_sockets = first_copy_sockets();
  QProcess second, third;
  for (QProcess* p : {&second, &third}) {
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
  }
  second.start(program_binary(), {make_file("second.txt", "from the second copy")});
  ASSERT_TRUE(second.waitForStarted(10000));
  ASSERT_TRUE(wait_for([&] { return first_copy_sockets() > idle_sockets; }, 30000));
  QTest::qWait(500);
  ASSERT_EQ(second.state(), QProcess::Running);  // waiting for its answer
  ASSERT_NO_FATAL_FAILURE(end_first_by(SIGTERM));
  QTest::qWait(2000);
  third.start(program_binary(), {make_file("third.txt", "from the third copy")});
  ASSERT_TRUE(third.waitForFinished(60000)) << "the third copy went on as a program";
  EXPECT_EQ(third.exitCode(), 0);
  const auto uploads = [&] {
    int n = 0;
    for (const auto& r : service.requests())
      if (r.toObject().value("call").toString() == "upload") ++n;
    return n;
  };
  EXPECT_TRUE(wait_for([&] { return uploads() >= 6; }, 60000)) << uploads() << " uploads";
  // Nothing more comes: no second program sends the files again.
  QTest::qWait(3000);
  EXPECT_EQ(uploads(), 6);
  EXPECT_EQ(service.stored_files().size(), 6) << service.stored_files().join(' ').toStdString();
  ASSERT_EQ(second.state(), QProcess::Running);
  ::kill(pid_t(second.processId()), SIGTERM);
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_FALSE(QFile::exists(home.path() + "/~queue.tmp"));  // nothing left unsent
}

// A session bus that accepts connections and never says a word: the window
// comes up (its hand-over socket too), takes a hand-over, and a logout ends
// it, with the desktop's notifications on or off.
TEST_F(TwoCopies, ASessionBusThatNeverAnswersHoldsUpNeitherTheStartNorTheEnd) {
  for (const char* notify : {"1", "0"}) {
    SCOPED_TRACE(notify);
    QTemporaryDir bus_dir;
    ASSERT_TRUE(bus_dir.isValid());
    const QByteArray bus_path = QFile::encodeName(bus_dir.filePath("bus"));
    // Listening, never accepting: the system completes each connection
    // into the backlog, and nothing is ever read or written on it.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(size_t(bus_path.size()), sizeof addr.sun_path);
    ::memcpy(addr.sun_path, bus_path.constData(), size_t(bus_path.size()));
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(silent, 64), 0);
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::decodeName(bus_path));
    make_file("settings.ini", QByteArray("[general]\r\naupos=0\r\nupdate=0\r\nqueue=1\r\n"
                                         "[upload]\r\ndesktopnotify=") +
                                  notify + "\r\n[service]\r\nsite=127.0.0.1:9\r\n");
    start_first();
    const QString path = make_file("handed.txt", "handed over");
    EXPECT_EQ(run_second({path}), 0);
    EXPECT_EQ(stop_first_and_read_queue(), QStringList{path});
    ::close(silent);
    QFile::remove(path);
    QFile::remove(home.path() + "/~queue.tmp");
  }
}

// The most memory the first copy has taken, in KB.
long peak_memory_kb(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return -1;
}

// history.dat and ~queue.tmp that lead to a device that never ends: the
// program starts and stays up without taking memory for them, names both
// in its debug memo (and log), and leaves both links as they are.
TEST_F(TwoCopies, AHistoryAndASavedQueueOnADeviceAreNamedAndLeftAlone) {
  for (const char* name : {"history.dat", "~queue.tmp"})
    ASSERT_TRUE(QFile::link("/dev/zero", home.path() + "/" + name));
  capture_errors = true;
  start_first();
  QTest::qWait(4000);
  ASSERT_EQ(first.state(), QProcess::Running);
  const long peak_kb = peak_memory_kb(first.processId());
  EXPECT_GT(peak_kb, 0);
  EXPECT_LT(peak_kb, 1024 * 1024) << "the program took " << peak_kb / 1024 << " MB";
  ASSERT_NO_FATAL_FAILURE(end_first_by(SIGTERM));
  const QString log = QString::fromLocal8Bit(first.readAllStandardError());
  for (const char* name : {"history.dat", "~queue.tmp"}) {
    const QString path = home.path() + "/" + name;
    EXPECT_TRUE(log.contains(path + " is not used (it is not a regular file)"))
        << log.toStdString();
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), "/dev/zero");
  }
}

// The guard itself, in-process: what a foreign or broken peer can and cannot do.
class Guard : public ::testing::Test {
 protected:
  QTemporaryDir folder;
};

TEST_F(Guard, OnlyOurTagReachesTheReceiverAndTheReplyComesAfterIt) {
  SingleInstance first(folder.path());
  ASSERT_TRUE(first.acquire());
  QStringList received;
  ASSERT_TRUE(first.listen([&](const QString& text) { received << text; }));

  SingleInstance second(folder.path());
  EXPECT_FALSE(second.acquire());

  // The sender blocks, so it runs on its own thread while this one serves.
  bool accepted = false, foreign = true;
  std::thread t([&] {
    SingleInstance sender(folder.path());
    foreign = sender.hand_over("\"prog\" \"x\"", 0x12345678, 10000);
    accepted = sender.hand_over("\"prog\" \"/tmp/a b\"", SingleInstance::kTag, 10000);
  });
  QElapsedTimer timer;
  timer.start();
  while (received.isEmpty() && timer.elapsed() < 15000) QTest::qWait(20);
  QTest::qWait(100);
  t.join();
  EXPECT_FALSE(foreign);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(received, QStringList{"\"prog\" \"/tmp/a b\""});
}

// A hand-over that arrives while a box of the program is open waits until
// that box is closed: its intake may ask too, and two boxes would pile up.
TEST_F(Guard, AHandOverWaitsForTheOpenBox) {
  auto owned = std::make_unique<ScriptedDialogs>();
  ScriptedDialogs* dialogs = owned.get();
  Dialogs::install(std::move(owned));
  SingleInstance first(folder.path());
  ASSERT_TRUE(first.acquire());
  first.set_scheduler([](std::function<void()> task) { Dialogs::when_free(std::move(task)); });
  QStringList order;
  ASSERT_TRUE(first.listen([&](const QString& text) {
    order << "intake " + text;
    Dialogs::get().message("handed", "", Dialogs::Icon::Information);
  }));
  bool accepted = false;
  std::thread sender_thread;
  dialogs->while_open = [&](const ScriptedDialogs::Asked& asked) {
    order << "open " + asked.text;
    if (asked.text != "first") return;
    sender_thread = std::thread([&] {
      SingleInstance sender(folder.path());
      accepted = sender.hand_over("\"prog\" \"x\"", SingleInstance::kTag, 10000);
    });
    // The user reads the box while the hand-over comes in.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) QTest::qWait(20);
    order << "close first";
  };
  Dialogs::get().message("first", "", Dialogs::Icon::Information);
  QElapsedTimer t;
  t.start();
  while (!order.contains("open handed") && t.elapsed() < 10000) QTest::qWait(20);
  QTest::qWait(100);
  sender_thread.join();
  EXPECT_TRUE(accepted);
  EXPECT_EQ(order,
            (QStringList{"open first", "close first", "intake \"prog\" \"x\"", "open handed"}));
  EXPECT_EQ(dialogs->most_open, 1);
  Dialogs::install(nullptr);
}

TEST_F(Guard, ASilentPeerOrAnOversizedMessageNeverHangsTheFirstCopy) {
  SingleInstance first(folder.path());
  ASSERT_TRUE(first.acquire());
  first.set_read_timeout_ms(300);
  QStringList received;
  ASSERT_TRUE(first.listen([&](const QString& text) { received << text; }));

  QLocalSocket silent;
  silent.connectToServer(first.socket_path());
  ASSERT_TRUE(silent.waitForConnected(2000));
  QLocalSocket huge;
  huge.connectToServer(first.socket_path());
  ASSERT_TRUE(huge.waitForConnected(2000));
  QByteArray head(8, 0);
  qToLittleEndian<quint32>(SingleInstance::kTag, head.data());
  qToLittleEndian<quint32>(10u * 1024 * 1024, head.data() + 4);
  huge.write(head);
  huge.flush();
  QLocalSocket truncated;
  truncated.connectToServer(first.socket_path());
  ASSERT_TRUE(truncated.waitForConnected(2000));
  qToLittleEndian<quint32>(100, head.data() + 4);
  truncated.write(head + "only a part");
  truncated.flush();

  // All three are dropped once the read limit has passed.
  EXPECT_TRUE(wait_for(
      [&] {
        return silent.state() == QLocalSocket::UnconnectedState &&
               huge.state() == QLocalSocket::UnconnectedState &&
               truncated.state() == QLocalSocket::UnconnectedState;
      },
      10000));
  EXPECT_TRUE(received.isEmpty());

  bool accepted = false;
  std::thread t([&] {
    SingleInstance sender(folder.path());
    accepted = sender.hand_over("\"prog\" \"after\"", SingleInstance::kTag, 10000);
  });
  QElapsedTimer timer;
  timer.start();
  while (received.isEmpty() && timer.elapsed() < 15000) QTest::qWait(20);
  QTest::qWait(100);
  t.join();
  EXPECT_TRUE(accepted);
  EXPECT_EQ(received, QStringList{"\"prog\" \"after\""});
}

TEST_F(Guard, AStaleSocketOfACrashedCopyDoesNotBlockTheNextStart) {
  // A socket file left behind with no lock holder.
  QFile stale(folder.path() + "/VondrixUploader.sock");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  SingleInstance next(folder.path());
  ASSERT_TRUE(next.acquire());
  EXPECT_TRUE(next.listen([](const QString&) {}));
}

}  // namespace
