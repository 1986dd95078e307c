#include <signal.h>
#include <unistd.h>

#include <QProcess>

#include "platform/child_process.h"

void run_without_terminal(QProcess& process) {
  process.setChildProcessModifier([] { ::setsid(); });
}

void end_process_group(qint64 pid) {
  // The child's own session made it the leader of a group of its id.
  if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
}
