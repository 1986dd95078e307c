#include <unistd.h>

#include <QProcess>

#include "platform/child_process.h"

void run_without_terminal(QProcess& process) {
  process.setChildProcessModifier([] { ::setsid(); });
}
