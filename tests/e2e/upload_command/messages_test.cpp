// What vondrix-upload says, and whether it is what it does: names shown
// without control characters, the real wait before a retry, a cut upload
// the service may hold, a locked or unwritable history, the reasons it
// names, its own files refused as the links file, a password sent in the
// clear, the bar at any width, and failed files in --json.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include "command_fixture.h"
#include "support/files.h"
#include "support/hostile_server.h"
#include "support/wait.h"

namespace {

QStringList text_lines(const QString& path) {
  if (!QFileInfo::exists(path)) return {};
  return QString::fromLocal8Bit(file_bytes(path)).split("\r\n", Qt::SkipEmptyParts);
}

// Whether the process has the file at `path` open.
bool has_open(qint64 pid, const QString& path) {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    char target[4096];
    const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
    if (n > 0 && QFile::decodeName(QByteArray(target, int(n))) == path) return true;
  }
  return false;
}

// The bytes a terminal would act on, other than the bar's own "erase to the
// end of the line".
QByteArray terminal_controls(QByteArray shown) {
  shown.replace("\x1b[K", "");
  QByteArray found;
  for (int i = 0; i < shown.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(shown[i]);
    if ((c < 0x20 && c != '\n' && c != '\r') || c == 0x7f) found += shown[i];
    // C1 controls as UTF-8: C2 80 .. C2 9F.
    if (c == 0xc2 && i + 1 < shown.size() && (static_cast<unsigned char>(shown[i + 1]) & 0xe0) == 0x80)
      found += shown.mid(i, 2);
  }
  return found;
}

// Runs the command on a terminal `columns` wide (standard error and input);
// standard output goes to `out`. Returns the wait status.
struct TerminalRun {
  int status = -1;
  QByteArray shown, out;
};

class CommandMessages : public UploadCommandTest {
 protected:
  TerminalRun run_on_terminal(const QStringList& args, int columns,
                              const std::function<bool(const QByteArray&, pid_t)>& on_output = {}) {
    TerminalRun r;
    int out_pipe[2];
    EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    const Child child = spawn(args, {-2, out_pipe[1], -2}, columns);
    ::close(out_pipe[1]);
    bool acted = false;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(child.terminal, buf, sizeof buf);
      if (n > 0) {
        r.shown.append(buf, n);
        if (on_output && !acted) acted = on_output(r.shown, child.pid);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO: the program has ended and closed the terminal
      }
    }
    r.status = wait_child(child.pid);
    r.out = read_all(out_pipe[0]);
    ::close(out_pipe[0]);
    ::close(child.terminal);
    return r;
  }
};

// ---------------------------------------------------------------- control characters

struct NameCase {
  const char* name;
  int mode;  // 0: plain lines, 1: --json, 2: the bar on a terminal
};

class ControlCharacters : public CommandMessages, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ControlCharacters, NamesShowTheirControlCharactersEscaped) {
  const int mode = GetParam().mode;
  // ESC with a colour, BEL, DEL, TAB and the C1 CSI (U+009B).
  const QString name = QString("e\x1b[31m\x07\x7f\tx") + QChar(0x9b) + "2J.bin";
  const QString escaped = "e\\x1b[31m\\x07\\x7f\\x09x\\u009b2J.bin";
  const QString path = make_file(name, QByteArray(3000, 'n'));
  const QString gone = files.filePath(QString("gone\x1b]0;title\x07") + QChar(0x85) + ".bin");
  QStringList args = {path, gone};
  if (mode == 1) args.prepend("--json");
  QByteArray shown, out;
  if (mode == 2) {
    const TerminalRun r = run_on_terminal(args, 200);
    ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 1) << r.shown.toStdString();
    shown = r.shown;
    out = r.out;
  } else {
    const Result r = run(args);
    EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
    shown = r.err;
    out = r.out;
  }
  EXPECT_EQ(terminal_controls(shown).toHex().toStdString(), "") << shown.toStdString();
  EXPECT_TRUE(shown.contains(escaped.toUtf8())) << shown.toStdString();
  EXPECT_TRUE(shown.contains("gone\\x1b]0;title\\x07\\u0085.bin")) << shown.toStdString();
  if (mode == 1) {
    // Exact JSON: the names as they are.
    QStringList names;
    for (const QByteArray& line : out.split('\n'))
      if (!line.isEmpty()) names << QJsonDocument::fromJson(line).object()["name"].toString();
    EXPECT_TRUE(names.contains(name)) << out.toStdString();
    EXPECT_TRUE(names.contains(QFileInfo(gone).fileName())) << out.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ControlCharacters,
                         ::testing::Values(NameCase{"lines", 0}, NameCase{"json", 1},
                                           NameCase{"bar", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- retry waits

struct WaitCase {
  const char* name;
  int ahead_s;         // the wait asked for
  const char* form;    // "seconds", "rfc850", "asctime"
  const char* said;    // what the command says
};

class RetryWait : public CommandMessages, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(RetryWait, TheWaitSaidIsTheWaitTheServiceAskedFor) {
  const WaitCase c = GetParam();
  const QString path = make_file("wait.bin", QByteArray(3000, 'w'));
  const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(c.ahead_s);
  const QLocale english = QLocale::c();
  QString value;
  if (QString(c.form) == "seconds")
    value = QString::number(c.ahead_s);
  else if (QString(c.form) == "rfc850")
    value = english.toString(when, "dddd, dd-MMM-yy hh:mm:ss") + " GMT";
  else
    value = english.toString(when, "ddd MMM ") +
            QString::number(when.date().day()).rightJustified(2, ' ') +
            english.toString(when, " hh:mm:ss yyyy");
  service.fault("upload", "status",
                "status=503&retry_after=" + QString::fromLatin1(QUrl::toPercentEncoding(value)));
  QByteArray err;
  const Result r = run({path}, [&](QProcess& p) {
    ASSERT_TRUE(wait_for([&] {
      err += p.readAllStandardError();
      return err.contains("trying again in");
    }, 60000));
    ::kill(pid_t(p.processId()), SIGTERM);
  });
  err += r.err;
  EXPECT_EQ(r.exit_code, 143) << err.toStdString();
  EXPECT_TRUE(err.contains(QByteArray("trying again in ") + c.said + "\n")) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, RetryWait,
    ::testing::Values(WaitCase{"seconds", 45, "seconds", "45 s"},
                      WaitCase{"rfc850_date", 600, "rfc850", "10 min"},
                      WaitCase{"asctime_date", 1800, "asctime", "30 min"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Ctrl+C after the body

TEST_F(CommandMessages, CtrlCAfterTheWholeFileWasSentSaysTheServiceMayHaveIt) {
  const QString path = make_file("held.bin", QByteArray(200000, 'h'));
  // The service reads the whole body, then holds its reply.
  service.fault("upload", "stall", "seconds=30");
  const TerminalRun r = run_on_terminal({path}, 150, [](const QByteArray& shown, pid_t pid) {
    // The bar shows 99 % once the body is sent whole and not yet answered.
    if (!shown.contains(" 99 % [")) return false;
    ::kill(pid, SIGINT);
    return true;
  });
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  EXPECT_EQ(WEXITSTATUS(r.status), 130) << r.shown.toStdString();
  EXPECT_TRUE(r.shown.contains("the service may have received it")) << r.shown.toStdString();
  EXPECT_TRUE(r.shown.contains(path.toUtf8())) << r.shown.toStdString();
  EXPECT_FALSE(r.shown.contains("not uploaded: " + path.toUtf8())) << r.shown.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
}

// ---------------------------------------------------------------- history.dat

// Another program's lock on a file (made empty first), held until released
// or destroyed.
class HeldLock {
 public:
  explicit HeldLock(const QString& path) {
    put_file(path, {});
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
  }
  ~HeldLock() { release(); }
  bool held() const { return held_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    held_ = false;
  }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Another program holds history.dat locked longer than the lock's usual
// wait: the record waits for it, and goes in once the lock is free.
TEST_F(CommandMessages, ARecordWaitsForALockedHistory) {
  const QString path = make_file("locked.bin", QByteArray(3000, 'l'));
  HeldLock lock(history_path());
  ASSERT_TRUE(lock.held());
  const Result r = run({path}, [&](QProcess& p) {
    ASSERT_TRUE(wait_for([&] { return service.stored_files().size() == 1; }, 60000));
    // Longer than the ten seconds a record used to wait.
    EXPECT_FALSE(wait_for([&] { return p.state() == QProcess::NotRunning; }, 12000));
    lock.release();
  });
  EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.count('\n'), 1);
  const QStringList lines = text_lines(history_path());
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("locked.bin|"));
}

// While it waits for the lock, Ctrl+C acts at once: nothing is printed or
// recorded for the file.
TEST_F(CommandMessages, CtrlCActsWhileTheHistoryIsLocked) {
  const QString path = make_file("locked.bin", QByteArray(3000, 'l'));
  HeldLock lock(history_path());
  ASSERT_TRUE(lock.held());
  const Result r = run({path}, [&](QProcess& p) {
    ASSERT_TRUE(wait_for([&] { return service.stored_files().size() == 1; }, 60000));
    // The command has history.dat open: it is waiting for the lock.
    ASSERT_TRUE(wait_for([&] { return has_open(p.processId(), history_path()); }, 60000));
    ::kill(pid_t(p.processId()), SIGINT);
    // The lock stays held until the command has ended.
    EXPECT_TRUE(p.waitForFinished(60000));
  });
  lock.release();
  EXPECT_EQ(r.exit_code, 130) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  EXPECT_TRUE(text_lines(history_path()).isEmpty());
}

// A record that cannot be written is named and makes the exit code 1; the
// links are printed all the same.
TEST_F(CommandMessages, AnUnwritableHistoryEndsWithOneAndTheLinksPrinted) {
  const QString path = make_file("unrecorded.bin", QByteArray(3000, 'u'));
  ASSERT_TRUE(QDir(home.path()).mkdir("history.dat"));
  const Result r = run({path});
  EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
  EXPECT_EQ(r.out.count('\n'), 1) << r.out.toStdString();
  EXPECT_TRUE(r.out.startsWith(service.base_url().toUtf8() + "/d/")) << r.out.toStdString();
  EXPECT_TRUE(r.err.contains(history_path().toUtf8() + ": it is not a regular file"))
      << r.err.toStdString();
}

// A history.dat that can be read but not written (a read-only file, or one
// the system keeps unchanged) is named with the system's reason, not as
// unreadable; the exit code is 1 and the links are printed.
class ReadOnlyHistory {
 public:
  explicit ReadOnlyHistory(const QString& path) : path_(QFile::encodeName(path)) {
    if (::geteuid() != 0) {
      made_ = ::chmod(path_.constData(), 0444) == 0;
      return;
    }
    // As root the mode bits do not stop a write; the immutable flag does.
    const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      made_ = immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
  }
  ~ReadOnlyHistory() {
    if (!immutable_) return;
    const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }
  bool made() const { return made_; }

 private:
  QByteArray path_;
  bool made_ = false;
  bool immutable_ = false;
};

TEST_F(CommandMessages, AReadOnlyHistoryIsNamedWithTheSystemsReason) {
  const QString path = make_file("kept.bin", QByteArray(3000, 'k'));
  put_file(history_path(), "old|entry\r\n");
  const ReadOnlyHistory read_only(history_path());
  if (!read_only.made())
    GTEST_SKIP() << "history.dat cannot be made read-only here (no immutable flag on this file system)";
  const Result r = run({path});
  EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith(service.base_url().toUtf8() + "/d/")) << r.out.toStdString();
  EXPECT_TRUE(r.err.contains("Cannot write " + history_path().toUtf8() + ": ")) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("Cannot read")) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("cannot be read")) << r.err.toStdString();
  EXPECT_EQ(file_bytes(history_path()), "old|entry\r\n");
}

// ---------------------------------------------------------------- reasons

TEST_F(CommandMessages, TheRealReasonIsNamed) {
  // A loop of links is there, but cannot be reached.
  const QString loop = files.filePath("loop");
  ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()), 0);
  const QString refused = make_file("refused.bin", QByteArray(3000, 'r'));
  service.fault("upload", "status", "status=503");
  const Result r = run({"--retries", "0", loop, refused});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.contains(("Not uploaded: " + loop + ": Too many levels of symbolic links").toUtf8()))
      << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("No such file")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("(given up after 1 try)")) << r.err.toStdString();
}

TEST_F(CommandMessages, AHugeReplyHeaderIsNamedAsSuch) {
  // The upload host answers with a header line of 200 KB.
  vx::test::HostileServer server(
      vx::test::HostileServer::fixed(200, "x", "X-Padding: " + QByteArray(200 * 1024, 'p') + "\r\n"));
  const QByteArray port = QByteArray::number(service.port());
  put_file(home.filePath("settings.ini"),
           "[service]\r\nsite=127.0.0.1:" + port + "\r\nuploadhost=up{server}{carrier}.localhost:" +
               QByteArray::number(server.port()) + "\r\n");
  const Result r = run({"--retries", "0", make_file("big.bin", QByteArray(3000, 'b'))});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(r.err.contains("Out of memory")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("header line longer than 100 KB")) << r.err.toStdString();
}

// ---------------------------------------------------------------- the links file

struct OwnFileCase {
  const char* name;
  int kind;  // 0: history.dat by a relative path, 1: settings.ini by a link, 2: HISTORY.DAT
};

class OwnFileAsLinksFile : public CommandMessages,
                           public ::testing::WithParamInterface<OwnFileCase> {};

TEST_P(OwnFileAsLinksFile, IsRefusedWithTwo) {
  put_file(history_path(), "old|entry\r\n");
  const QByteArray settings_before = file_bytes(home.filePath("settings.ini"));
  QString links;
  QProcess p;
  switch (GetParam().kind) {
    case 0:
      links = QDir(files.path()).relativeFilePath(history_path());
      break;
    case 1:
      links = files.filePath("settings-link");
      ASSERT_TRUE(QFile::link(home.filePath("settings.ini"), links));
      break;
    default:
      links = home.filePath("HISTORY.DAT");
      break;
  }
  prepare(p, {"--links-file", links, make_file("f.bin", "f")});
  p.setWorkingDirectory(files.path());
  p.start();
  ASSERT_TRUE(p.waitForFinished(60000));
  const QByteArray err = p.readAllStandardError();
  EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
  EXPECT_TRUE(err.contains("--links-file names the program's own file")) << err.toStdString();
  EXPECT_TRUE(service.stored_files().isEmpty());
  EXPECT_EQ(file_bytes(history_path()), "old|entry\r\n");
  EXPECT_EQ(file_bytes(home.filePath("settings.ini")), settings_before);
  EXPECT_FALSE(QFileInfo::exists(home.filePath("HISTORY.DAT")));
}

INSTANTIATE_TEST_SUITE_P(Table, OwnFileAsLinksFile,
                         ::testing::Values(OwnFileCase{"history_relative", 0},
                                           OwnFileCase{"settings_by_link", 1},
                                           OwnFileCase{"history_other_case", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- plain HTTP

struct PlainCase {
  const char* name;
  const char* site_scheme;
  const char* upload_scheme;
  bool quiet;
  bool warned;
};

class PasswordInTheClear : public CommandMessages,
                           public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PasswordInTheClear, IsWarnedOnceBeforeTheFirstRequest) {
  const PlainCase c = GetParam();
  const QByteArray port = QByteArray::number(service.port());
  // Over plain HTTP the account check goes through; over https:// it cannot
  // (the service speaks plain HTTP), which is all the same to the warning.
  put_file(home.filePath("settings.ini"),
           QByteArray("[service]\r\nsite=") + c.site_scheme + "127.0.0.1:" + port +
               "\r\nuploadhost=" + c.upload_scheme + "up{server}{carrier}.localhost:" + port +
               "\r\n[premium]\r\nenabled=1\r\n[member]\r\nusername=alice\r\npassword=secret\r\n");
  QStringList args = {"--retries", "0", make_file("p.bin", "p")};
  if (c.quiet) args.prepend("--quiet");
  const Result r = run(args);
  const int warnings = int(r.err.count("password is sent unencrypted"));
  EXPECT_EQ(warnings, c.warned ? 1 : 0) << r.err.toStdString();
  if (c.warned) {
    // The first line: before anything was asked of the service.
    EXPECT_TRUE(r.err.startsWith("vondrix-upload: Warning: the account's password is sent "
                                 "unencrypted"))
        << r.err.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PasswordInTheClear,
    ::testing::Values(PlainCase{"both_plain", "", "", false, true},
                      PlainCase{"both_plain_quiet", "http://", "", true, true},
                      PlainCase{"upload_host_plain", "https://", "", false, true},
                      PlainCase{"site_plain", "", "https://", true, true},
                      PlainCase{"both_https", "https://", "https://", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandMessages, NoAccountNoWarning) {
  const Result r = run({make_file("p.bin", "p")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.err.contains("unencrypted")) << r.err.toStdString();
}

// ---------------------------------------------------------------- the bar

class BarWidth : public CommandMessages, public ::testing::WithParamInterface<int> {};

// At any width each drawn line fits the terminal less one column and keeps
// the file's name (or its start); the run ends with a line per file and a
// summary.
TEST_P(BarWidth, FitsKeepsTheNameAndEndsWithASummary) {
  const int columns = GetParam();
  const QString first = make_file("first-holiday-picture.jpg", QByteArray(150000, 'a'));
  const QString second = make_file("second.txt", QByteArray(100000, 'b'));
  service.fault("upload", "slow", "rate=100000", 2);  // long enough to draw a few
  const TerminalRun r = run_on_terminal({first, second}, columns);
  ASSERT_TRUE(WIFEXITED(r.status)) << r.status;
  ASSERT_EQ(WEXITSTATUS(r.status), 0) << r.shown.toStdString();
  const QString text = QString::fromUtf8(r.shown);
  // Every drawing: from a carriage return to the erase at its end.
  const QRegularExpression drawn("\r([^\r\n]*?)\x1b\\[K");
  int drawings = 0, with_speed = 0;
  for (auto it = drawn.globalMatch(text); it.hasNext();) {
    const QString line = it.next().captured(1);
    if (line.isEmpty()) continue;
    ++drawings;
    EXPECT_LE(line.size(), columns - 1) << columns << ": '" << line.toStdString() << "'";
    EXPECT_TRUE(line.contains(" %")) << line.toStdString();
    if (columns >= 30) {
      EXPECT_TRUE(line.contains("first-") || line.contains("second")) << line.toStdString();
    }
    if (line.contains("KB/s")) ++with_speed;
  }
  EXPECT_GE(drawings, 2) << text.toStdString();
  // The finished screen: one line per file, each with its name, then the summary.
  QStringList screen;
  for (const QString& line : text.split("\r\n")) {
    const QString last = line.section('\r', -1).remove("\x1b[K");
    if (!last.isEmpty()) screen << last;
  }
  ASSERT_GE(screen.size(), 3) << text.toStdString();
  EXPECT_TRUE(screen[screen.size() - 3].startsWith("100 %")) << screen.join('|').toStdString();
  EXPECT_TRUE(screen[screen.size() - 3].contains("first-")) << screen.join('|').toStdString();
  EXPECT_TRUE(screen[screen.size() - 2].startsWith("100 %")) << screen.join('|').toStdString();
  EXPECT_TRUE(screen[screen.size() - 2].contains("second")) << screen.join('|').toStdString();
  EXPECT_TRUE(screen.last().startsWith("2 files uploaded, 0.24 MB in ")) << screen.last().toStdString();
  if (columns >= 120) {
    EXPECT_GT(with_speed, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, BarWidth, ::testing::Values(24, 39, 80, 150));

// Links and bar on one terminal (the usual interactive use): each file's
// links stand on a line of their own, not after a half-drawn bar.
TEST_F(CommandMessages, LinksOnTheBarsTerminalStandOnTheirOwnLines) {
  const QString first = make_file("first.bin", QByteArray(150000, 'a'));
  const QString second = make_file("second.bin", QByteArray(100000, 'b'));
  service.fault("upload", "slow", "rate=100000", 2);  // long enough to draw a few
  const int columns = 100;
  const Child child = spawn({first, second}, {-2, -2, -2}, columns);
  QByteArray shown;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(child.terminal, buf, sizeof buf);
    if (n > 0)
      shown.append(buf, n);
    else if (!(n < 0 && errno == EINTR))
      break;  // EIO: the program has ended and closed the terminal
  }
  const int status = wait_child(child.pid);
  ::close(child.terminal);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown.toStdString();
  // What each line of the terminal shows at the end: the text after its
  // last carriage return.
  int link_lines = 0;
  for (const QString& line : QString::fromUtf8(shown).split("\r\n")) {
    if (!line.contains("/d/")) continue;
    ++link_lines;
    const QString last = line.section('\r', -1).remove("\x1b[K");
    EXPECT_TRUE(last.startsWith("http://")) << line.toStdString();
  }
  EXPECT_EQ(link_lines, 2) << shown.toStdString();
}

// ---------------------------------------------------------------- --json

TEST_F(CommandMessages, EveryInputHasItsJsonObjectFailedOnesWithTheirError) {
  const QString good = make_file("good.bin", QByteArray(3000, 'g'));
  const QString bad = make_file("bad.bin", QByteArray(3000, 'b'));
  const QString missing = files.filePath("missing.bin");
  const QString empty = make_file("empty.bin", "");
  service.fault("upload", "status", "status=503");  // the first upload: bad.bin
  const Result r = run({"--json", "--retries", "0", bad, missing, good, empty});
  EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
  QMap<QString, QJsonObject> by_path;
  for (const QByteArray& line : r.out.split('\n')) {
    if (line.isEmpty()) continue;
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    const QString path = o["path"].toString();
    EXPECT_FALSE(by_path.contains(path)) << "twice: " << path.toStdString();
    by_path[path] = o;
  }
  ASSERT_EQ(by_path.size(), 4) << r.out.toStdString();
  EXPECT_TRUE(by_path[good].contains("download_link"));
  EXPECT_FALSE(by_path[good].contains("error"));
  for (const QString& failed : {bad, missing, empty}) {
    const QJsonObject o = by_path[failed];
    EXPECT_EQ(o["name"].toString(), QFileInfo(failed).fileName());
    EXPECT_FALSE(o["error"].toString().isEmpty()) << failed.toStdString();
    EXPECT_FALSE(o.contains("download_link")) << failed.toStdString();
    EXPECT_FALSE(o.contains("delete_link")) << failed.toStdString();
  }
  EXPECT_TRUE(by_path[bad]["error"].toString().contains("503"));
  EXPECT_EQ(by_path[bad]["size"].toInteger(), 3000);
}

}  // namespace
