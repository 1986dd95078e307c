// vondrix-upload ended by a signal, beside a window copy writing history.dat,
// and on a terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "history/history_actions.h"
#include "history/history_entry.h"
#include "history/history_file.h"
#include "support/files.h"
#include "support/wait.h"

namespace {

QStringList text_lines(const QString& path) {
  return QString::fromLocal8Bit(file_bytes(path)).split("\r\n", Qt::SkipEmptyParts);
}

bool service_has_call(vx::test::LocalService& service, const QString& call) {
  for (const QJsonValue& v : service.requests())
    if (v.toObject()["call"].toString() == call) return true;
  return false;
}

TEST_F(UploadCommandTest, CtrlCMidUploadEndsAt130AndRecordsNothing) {
  const QString first = make_file("held.bin", QByteArray(400000, 'h'));
  const QString second = make_file("next.bin", "next");
  const QString links = home.filePath("links.txt");
  // The service stops reading the body after 100000 bytes and holds it.
  service.fault("upload", "stall", "seconds=3&after=100000");
  const Result r = run({"--links-file", links, first, second}, [&](QProcess& p) {
    // The service records an upload as soon as its handler starts reading it.
    ASSERT_TRUE(wait_for([&] { return service_has_call(service, "upload"); }));
    ASSERT_EQ(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), SIGINT);
    // At once, not when the stall ends.
    EXPECT_TRUE(p.waitForFinished(2500));
  });
  EXPECT_EQ(r.exit_code, 130) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  EXPECT_TRUE(r.err.contains(first.toUtf8())) << r.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(history_path()));
  EXPECT_FALSE(QFileInfo::exists(links));
  // The service drops the held part when its stall ends; nothing stays.
  EXPECT_TRUE(wait_for([&] { return service.stored_files().filter(".part").isEmpty(); }));
  EXPECT_TRUE(service.stored_files().isEmpty()) << service.stored_files().join(' ').toStdString();
}

// Ctrl+C or SIGTERM while the service reads the body slowly: most of the
// file still lies in the socket buffers when the program ends. The
// connection is reset, not closed, so the service never gets the rest and
// keeps nothing.
TEST_F(UploadCommandTest, AnInterruptMidBodyLeavesNothingOnTheService) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    service.reset();
    const QString big = make_file("big.bin", QByteArray(1024 * 1024, 'b'));
    service.fault("upload", "slow", "rate=100000");
    const Result r = run({big}, [&](QProcess& p) {
      ASSERT_TRUE(wait_for([&] { return !service.stored_files().filter(".part").isEmpty(); }));
      ::kill(pid_t(p.processId()), sig);
      EXPECT_TRUE(p.waitForFinished(10000));
    });
    EXPECT_EQ(r.exit_code, 128 + sig) << r.err.toStdString();
    // The service ends the request it was reading; it is recorded then.
    ASSERT_TRUE(wait_for([&] { return service_has_call(service, "upload"); }, 60000));
    for (const QJsonValue& v : service.requests()) {
      if (v.toObject()["call"].toString() == "upload") {
        EXPECT_FALSE(v.toObject()["complete"].toBool());
      }
    }
    EXPECT_TRUE(wait_for([&] { return service.stored_files().isEmpty(); }))
        << service.stored_files().join(' ').toStdString();
  }
}

// A file emptied while it waits for its turn is taken out of the run with the
// run's reason; it counts as not uploaded and the run ends.
TEST_F(UploadCommandTest, AFileEmptiedBeforeItsTurnIsNamedAsNotUploaded) {
  const QString first = make_file("first.bin", QByteArray(200000, 'f'));
  const QString second = make_file("second.bin", QByteArray(5000, 's'));
  service.fault("upload", "slow", "rate=100000");
  const Result r = run({first, second}, [&](QProcess&) {
    // The service records a call only once it has read the body; the part
    // file shows the first upload under way, two seconds before its end.
    ASSERT_TRUE(wait_for([&] { return !service.stored_files().filter(".part").isEmpty(); }));
    put_file(second, {});
  });
  EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
  EXPECT_EQ(r.out.count('\n'), 1) << r.out.toStdString();
  EXPECT_TRUE(r.err.contains((second + " was taken out of the queue").toUtf8()))
      << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("account")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("1 of 2 files not uploaded.")) << r.err.toStdString();
}

// Files that become unusable while the first one goes up (gone, a pipe, a
// folder in their place), one after another: each is named with its own
// reason, no account is blamed, and the good file after them still goes.
TEST_F(UploadCommandTest, UnusableFilesInARowAreNamedWithTheirReasonAndTheRunGoesOn) {
  const QString first = make_file("first.bin", QByteArray(200000, 'f'));
  const QString gone = make_file("gone.bin", "g");
  const QString fifo = make_file("fifo.bin", "p");
  const QString folder = make_file("folder.bin", "d");
  const QString last = make_file("last.bin", QByteArray(3000, 'l'));
  service.fault("upload", "slow", "rate=100000");
  const Result r = run({first, gone, fifo, folder, last}, [&](QProcess&) {
    ASSERT_TRUE(wait_for([&] { return !service.stored_files().filter(".part").isEmpty(); }));
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(QFile::remove(fifo));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkdir(folder));
  });
  EXPECT_EQ(r.exit_code, 1) << r.err.toStdString();
  EXPECT_EQ(r.out.count('\n'), 2) << r.out.toStdString();
  EXPECT_TRUE(r.err.contains((gone + " was taken out of the queue: it is no longer there").toUtf8()))
      << r.err.toStdString();
  for (const QString& path : {fifo, folder})
    EXPECT_TRUE(
        r.err.contains((path + " was taken out of the queue: it is not a regular file").toUtf8()))
        << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("last.bin: uploaded")) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("account")) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains("3 of 5 files not uploaded.")) << r.err.toStdString();
}

TEST_F(UploadCommandTest, WindowAndCommandWritingHistoryAtOnceLoseNoLine) {
  // A long history that the window's "Delete Selected" keeps rewriting, one
  // line at a time, and adding its own entries to, while the command adds its
  // entries: a line added between a rewrite's read and its rename would be
  // lost with the old file.
  QStringList old_lines;
  for (int i = 0; i < 20000; ++i)
    old_lines << history_entry_line(QString("/old/file%1.bin").arg(i), "http://old/d",
                                    "http://old/x", "0.01", "01.01.2026 10:00:00");
  ASSERT_TRUE(write_history(history_path(), old_lines).isEmpty());
  QStringList paths;
  for (int i = 0; i < 12; ++i)
    paths << make_file(QString("cli%1.bin").arg(i), QByteArray(2000, 'c'));

  std::atomic<bool> stop{false};
  int removed = 0, added = 0;
  std::thread window([&] {
    while (!stop) {
      removed += int(delete_history_lines(history_path(), {0}).removed.size());
      if (append_history_entry(history_path(), true, "/window/w.bin", "http://window/d",
                               "http://window/x", "0.01")
              .isEmpty())
        ++added;
      // A rewrite takes a while on a file this long; between two of them
      // the other program gets its turn (a person deletes far more seldom).
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const Result r = run(paths);
  stop = true;
  window.join();
  ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
  EXPECT_FALSE(r.err.contains("history.dat")) << r.err.toStdString();
  ASSERT_GT(removed, 0);

  const QStringList lines = text_lines(history_path());
  EXPECT_EQ(lines.size(), 20000 - removed + added + paths.size());
  EXPECT_EQ(lines.filter("w.bin|http://window/d|").size(), added);
  for (const QByteArray& out : r.out.split('\n')) {
    if (out.isEmpty()) continue;
    const QString download = QString::fromUtf8(out.split('\t').value(0));
    EXPECT_EQ(lines.filter("|" + download + "|").size(), 1) << download.toStdString();
  }
  for (const QString& line : lines)
    EXPECT_TRUE(has_all_fields(line.toLocal8Bit())) << line.toStdString();
}

TEST_F(UploadCommandTest, OnATerminalTheProgressBarIsRedrawnAndEndsAtHundredPercent) {
  const QString path = make_file("bar.bin", QByteArray(300000, 'p'));
  service.fault("upload", "slow", "rate=100000");  // a few seconds on the way
  ExecLine line(*this, {path});
  std::vector<char*>& argv = line.argv;
  std::vector<char*>& envp = line.envp;
  int out_pipe[2];
  ASSERT_EQ(::pipe(out_pipe), 0);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 150;
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Standard error (and input) stay on the terminal; the links go to a pipe.
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  QByteArray shown;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(terminal, buf, sizeof buf);
    if (n > 0)
      shown.append(buf, n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;  // EIO: the program has ended and closed the terminal
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  QByteArray out;
  while (true) {
    const ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, n);
  }
  ::close(out_pipe[0]);
  ::close(terminal);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown.toStdString();
  EXPECT_EQ(out.count('\n'), 1);
  EXPECT_FALSE(out.contains('\x1b'));

  // Redrawn in place: back to the line's start, the bar, the rest erased.
  const QString text = QString::fromUtf8(shown);
  const QRegularExpression bar(
      R"(\r *(\d+) % \[([#.]{20})\] bar\.bin .*?\| all (\d+) %.*?\x1b\[K)");
  QList<QRegularExpressionMatch> bars;
  for (auto it = bar.globalMatch(text); it.hasNext();) bars << it.next();
  ASSERT_GE(bars.size(), 2) << text.toStdString();
  bool partly = false;
  for (const auto& m : bars) {
    const int pct = m.captured(1).toInt();
    EXPECT_EQ(m.captured(2).count('#'), pct * 20 / 100) << m.captured(0).toStdString();
    partly = partly || (pct > 0 && pct < 100);
  }
  EXPECT_TRUE(partly) << text.toStdString();
  // The last one is the file at 100 %, the run too, and the line is ended.
  const QRegularExpressionMatch last = bars.last();
  EXPECT_EQ(last.captured(1), "100");
  EXPECT_EQ(last.captured(3), "100");
  EXPECT_TRUE(text.mid(last.capturedEnd()).startsWith("\r\n")) << text.toStdString();
}

}  // namespace
