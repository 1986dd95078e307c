// Helpers shared by the history tests: scratch files and running a piece of
// work in a child process (with a file-size limit or without root rights).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "support/files.h"
#include "support/history_folder.h"

struct ChildOptions {
  bool unprivileged = false;   // run as "nobody" when the tests run as root
  rlim_t file_size_limit = 0;  // 0: no limit
};

// Runs `work` in a forked child and returns its result (0..255), or -1 when
// the child did not end normally. The child ignores SIGXFSZ so that a write
// past the size limit fails instead of ending it.
inline int run_in_child(const ChildOptions& options, const std::function<int()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    if (options.unprivileged && geteuid() == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(200);
    }
    if (options.file_size_limit) {
      rlimit limit{options.file_size_limit, options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(201);
    }
    _exit(work());
  }
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
