#pragma once
// vondrix-upload as a real process against the local reference service: a
// program folder of the test's own whose settings.ini points at the service.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QThread>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/local_service.h"
#include "support/program_binary.h"

class UploadCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(files.isValid());
    ASSERT_TRUE(service.start());
    write_settings({});
  }

  // settings.ini: the service's hosts and `more` (further sections).
  void write_settings(const QByteArray& more) {
    const QByteArray port = QByteArray::number(service.port());
    put_file(home.filePath("settings.ini"),
             "[service]\r\nsite=127.0.0.1:" + port + "\r\ndownload=127.0.0.1:" + port +
                 "\r\nuploadhost=up{server}{carrier}.localhost:" + port + "\r\n" + more);
  }

  QString make_file(const QString& name, const QByteArray& bytes) {
    const QString path = files.filePath(name);
    put_file(path, bytes);
    return path;
  }

  // The test's settings folder and a short reconnect interval come first.
  QStringList command_args(const QStringList& args) const {
    return QStringList{"--settings", home.path(), "--reconnect-interval-ms", "300"} + args;
  }

  void prepare(QProcess& p, const QStringList& args) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("VONDRIX_HOME");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    p.setProcessEnvironment(env);
    p.setProgram(built_program("vondrix-upload"));
    p.setArguments(command_args(args));
  }

  struct Result {
    int exit_code = -1;
    QByteArray out, err;
  };
  // Runs the command to its end; `during` runs once it has started.
  Result run(const QStringList& args, const std::function<void(QProcess&)>& during = {}) {
    QProcess p;
    prepare(p, args);
    p.start();
    EXPECT_TRUE(p.waitForStarted()) << p.errorString().toStdString();
    if (during) during(p);
    if (p.state() != QProcess::NotRunning) {
      EXPECT_TRUE(p.waitForFinished(120000));
    }
    Result r;
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }

  QString history_path() const { return home.filePath("history.dat"); }

  // The command's program, arguments and environment as execve() takes them,
  // all made before a fork (the child may not allocate).
  struct ExecLine {
    ExecLine(const UploadCommandTest& test, const QStringList& args) {
      QProcess setup;
      test.prepare(setup, args);
      arg_text.push_back(setup.program().toStdString());
      for (const QString& a : setup.arguments()) arg_text.push_back(a.toStdString());
      for (const QString& e : setup.processEnvironment().toStringList())
        env_text.push_back(e.toStdString());
      for (std::string& s : arg_text) argv.push_back(s.data());
      for (std::string& s : env_text) envp.push_back(s.data());
      argv.push_back(nullptr);
      envp.push_back(nullptr);
    }
    std::vector<std::string> arg_text, env_text;
    std::vector<char*> argv, envp;
  };

  // The command as a child of this process whose standard descriptors are
  // `fds` (-1: closed), or, with `columns` above 0, a terminal of that width
  // (a pty) for those given as -2. Returns its process id.
  struct Child {
    pid_t pid = -1;
    int terminal = -1;  // the pty's controlling end, when one was asked for
  };
  // `file_size_limit` above 0 sets the child's RLIMIT_FSIZE.
  Child spawn(const QStringList& args, std::array<int, 3> fds, int columns = 0,
              long file_size_limit = 0) const {
    ExecLine line(*this, args);
    std::vector<char*>& argv = line.argv;
    std::vector<char*>& envp = line.envp;
    // Out of the way of 0..2, so that no dup2 below overwrites a source.
    std::array<int, 3> high{-1, -1, -1};
    for (int i = 0; i < 3; ++i)
      if (fds[i] >= 0) high[i] = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 20);
    Child child;
    if (columns > 0) {
      winsize size{};
      size.ws_row = 24;
      size.ws_col = (unsigned short)columns;
      child.pid = ::forkpty(&child.terminal, nullptr, nullptr, &size);
    } else {
      child.pid = ::fork();
    }
    if (child.pid == 0) {
      if (file_size_limit > 0) {
        const rlimit limit{rlim_t(file_size_limit), rlim_t(file_size_limit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      for (int i = 0; i < 3; ++i) {
        if (fds[i] == -2) continue;  // stays on the terminal
        if (high[i] >= 0)
          ::dup2(high[i], i);
        else
          ::close(i);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    for (int h : high)
      if (h >= 0) ::close(h);
    EXPECT_GT(child.pid, 0);
    return child;
  }

  // Waits up to `ms` for the child to end; its wait status, or -1 when it
  // was still running (it is then killed).
  static int wait_child(pid_t pid, int ms = 120000) {
    QDeadlineTimer deadline(ms);
    int status = 0;
    while (true) {
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      if (r == pid) return status;
      if (r < 0) return -1;
      if (deadline.hasExpired()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      QThread::msleep(5);
    }
  }

  // Reads `fd` to its end (or until it fails, as a pty does once the child
  // has ended).
  static QByteArray read_all(int fd) {
    QByteArray bytes;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0)
        bytes.append(buf, n);
      else if (n < 0 && errno == EINTR)
        continue;
      else
        break;
    }
    return bytes;
  }

  QTemporaryDir home, files;
  vx::test::LocalService service;
};
