// vondrix-upload under hostile conditions: refused certificates, closed or
// full standard descriptors, signals while it waits, names made of control
// characters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "command_fixture.h"
#include "support/files.h"
#include "support/wait.h"

namespace {

QStringList text_lines(const QString& path) {
  return QString::fromLocal8Bit(file_bytes(path)).split("\r\n", Qt::SkipEmptyParts);
}

// With an account, every refused certificate ends the upload at once while
// the account check may still be loading its authorities: the program ends
// only once that check's thread has, never by a signal.
TEST_F(UploadCommandTest, ARefusedCertificateNeverCrashesTheEnd) {
  const QString path = make_file("tls.bin", QByteArray(3000, 't'));
  const QByteArray port = QByteArray::number(service.port());
  struct Case {
    const char* name;
    QByteArray cafile;
  };
  // The service speaks plain HTTP, so no certificate comes: the handshake
  // fails with the authorities loaded (a long file of them) or not.
  const Case cases[] = {{"many authorities", "/etc/ssl/certs/ca-certificates.crt"},
                        {"no cafile", ""}};
  for (int i = 0; i < 20; ++i) {
    const Case& c = cases[i % 2];
    put_file(home.filePath("settings.ini"),
             "[service]\r\nsite=https://127.0.0.1:" + port + "\r\ndownload=https://127.0.0.1:" +
                 port + "\r\nuploadhost=https://up{server}{carrier}.localhost:" + port +
                 "\r\ncafile=" + c.cafile +
                 "\r\n[premium]\r\nenabled=1\r\n[member]\r\nusername=alice\r\npassword=secret\r\n");
    QProcess p;
    prepare(p, {"--retries", "0", path});
    p.start();
    ASSERT_TRUE(p.waitForFinished(120000)) << c.name;
    const QByteArray err = p.readAllStandardError();
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit)
        << c.name << " run " << i << "\n" << err.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << c.name << "\n" << err.toStdString();
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------- standard output

struct OutputCase {
  const char* name;
  bool no_history;
  long file_size_limit;  // 0: standard output is /dev/full
  const char* reason;
};

class OutputFails : public UploadCommandTest, public ::testing::WithParamInterface<OutputCase> {};

// A link line that standard output does not take is an error: the file is
// named with the reason, the exit code is 1, and the links stay in history.
TEST_P(OutputFails, TheFileIsNamedAndCountsAsFailed) {
  const OutputCase c = GetParam();
  const QString path = make_file("out.bin", QByteArray(4000, 'o'));
  QStringList args = {path};
  if (c.no_history) args.prepend("--no-history");
  int out = -1;
  if (c.file_size_limit > 0) {
    // Room for a few bytes of the line below the limit, not for all of it.
    const QString target = files.filePath("links.out");
    put_file(target, QByteArray(int(c.file_size_limit - 8), 'x'));
    out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
  } else {
    out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  }
  ASSERT_GE(out, 0);
  int err_pipe[2];
  ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  const Child child = spawn(args, {-1, out, err_pipe[1]}, 0, c.file_size_limit);
  ::close(out);
  ::close(err_pipe[1]);
  const QByteArray err = read_all(err_pipe[0]);
  ::close(err_pipe[0]);
  const int status = wait_child(child.pid);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << err.toStdString();
  EXPECT_EQ(WEXITSTATUS(status), 1) << err.toStdString();
  EXPECT_TRUE(err.contains((path + ": its links could not be written to standard output: ").toUtf8() +
                           c.reason))
      << err.toStdString();
  EXPECT_TRUE(err.contains("1 of 1 files not uploaded.")) << err.toStdString();
  ASSERT_EQ(service.stored_files().size(), 1);
  if (c.no_history) {
    EXPECT_FALSE(QFileInfo::exists(history_path()));
  } else {
    const QStringList lines = text_lines(history_path());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("out.bin|" + service.base_url() + "/d/")) << lines[0].toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputFails,
    ::testing::Values(OutputCase{"dev_full", false, 0, "No space left on device"},
                      OutputCase{"dev_full_no_history", true, 0, "No space left on device"},
                      OutputCase{"file_size_limit", false, 8192, "File too large"}),
    [](const auto& info) { return std::string(info.param.name); });

// `| head -1`: once the reader is gone the command ends at once, as a filter
// does (by SIGPIPE, without a message), with the file it uploaded recorded.
TEST_F(UploadCommandTest, AClosedPipeEndsTheCommandQuietlyWithTheUploadRecorded) {
  const QString first = make_file("first.bin", QByteArray(3000, '1'));
  const QString second = make_file("second.bin", QByteArray(3000, '2'));
  int out_pipe[2], err_pipe[2];
  ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
  ::close(out_pipe[0]);  // nobody will read the links
  const Child child = spawn({first, second}, {-1, out_pipe[1], err_pipe[1]});
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  const QByteArray err = read_all(err_pipe[0]);
  ::close(err_pipe[0]);
  const int status = wait_child(child.pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status << "\n" << err.toStdString();
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_FALSE(err.contains("standard output")) << err.toStdString();
  EXPECT_FALSE(err.contains("second.bin")) << err.toStdString();
  // The first file went up and is recorded; the second was never sent.
  const QStringList lines = text_lines(history_path());
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("first.bin|")) << lines[0].toStdString();
  EXPECT_EQ(service.stored_files().size(), 1) << service.stored_files().join(' ').toStdString();
}

// ---------------------------------------------------------------- closed descriptors

struct ClosedCase {
  const char* name;
  bool close_input;
};

class ClosedDescriptors : public UploadCommandTest,
                          public ::testing::WithParamInterface<ClosedCase> {};

// `>&- 2>&-` and `<&- >&- 2>&-`: hundreds of messages go nowhere, none is
// taken for a signal, nothing blocks, and the file that can go up goes up.
TEST_P(ClosedDescriptors, ManyMessagesNeitherBlockNorEndTheRun) {
  QStringList args;
  for (int i = 0; i < 400; ++i) args << files.filePath(QString("missing%1.bin").arg(i));
  args << make_file("real.bin", QByteArray(60000, 'r'));
  service.fault("upload", "slow", "rate=20000");  // a few seconds on the way
  int keep_input = -1;
  if (!GetParam().close_input) keep_input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const Child child = spawn(args, {keep_input, -1, -1});
  if (keep_input >= 0) ::close(keep_input);
  // While it uploads: each closed one is the null device, none a socket or
  // a file of the program's own.
  ASSERT_TRUE(wait_for([&] { return !service.stored_files().filter(".part").isEmpty(); }, 60000));
  for (int fd = GetParam().close_input ? 0 : 1; fd <= 2; ++fd)
    EXPECT_EQ(QFileInfo(QString("/proc/%1/fd/%2").arg(child.pid).arg(fd)).symLinkTarget().toStdString(),
              "/dev/null")
        << fd;
  const int status = wait_child(child.pid, 90000);
  ASSERT_NE(status, -1) << "still running after 90 s";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const QStringList lines = text_lines(history_path());
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("real.bin|")) << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ClosedDescriptors,
                         ::testing::Values(ClosedCase{"output_and_error", false},
                                           ClosedCase{"all_three", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- signals

struct BlockedCase {
  const char* name;
  int signal_number;
  bool error_too;  // standard error is the same full pipe (`2>&1 | less`)
};

class SignalWhileBlocked : public UploadCommandTest,
                           public ::testing::WithParamInterface<BlockedCase> {};

// Standard output is a full pipe nobody drains: SIGINT and SIGTERM act at
// once all the same.
TEST_P(SignalWhileBlocked, TheSignalEndsTheCommandAtOnce) {
  const BlockedCase c = GetParam();
  const QString path = make_file("blocked.bin", QByteArray(3000, 'b'));
  int out_pipe[2];
  ASSERT_EQ(::pipe2(out_pipe, O_CLOEXEC | O_NONBLOCK), 0);
  // Full before the command starts.
  ::fcntl(out_pipe[1], F_SETPIPE_SZ, 4096);
  const QByteArray filler(4096, 'f');
  while (::write(out_pipe[1], filler.constData(), size_t(filler.size())) > 0) {
  }
  ::fcntl(out_pipe[1], F_SETFL, ::fcntl(out_pipe[1], F_GETFL) & ~O_NONBLOCK);
  int err_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const Child child = spawn({path}, {-1, out_pipe[1], c.error_too ? out_pipe[1] : err_fd});
  ::close(err_fd);
  ::close(out_pipe[1]);
  // The links are recorded before they are printed: the command is at its
  // write (or about to be) once the history holds them.
  ASSERT_TRUE(wait_for(
      [&] { return QFileInfo::exists(history_path()) && text_lines(history_path()).size() == 1; },
      60000));
  ::kill(child.pid, c.signal_number);
  const int status = wait_child(child.pid, 20000);
  ::close(out_pipe[0]);
  ASSERT_NE(status, -1) << "the signal did not end the command";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number);
}

INSTANTIATE_TEST_SUITE_P(Table, SignalWhileBlocked,
                         ::testing::Values(BlockedCase{"sigint", SIGINT, false},
                                           BlockedCase{"sigterm_error_too", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
