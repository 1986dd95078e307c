#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "platform/termination_signals.h"

namespace {

int signal_pipe[2] = {-1, -1};

void write_signal_number(int signal_number) {
  const int saved_errno = errno;  // the interrupted code may be about to read it
  const char c = char(signal_number);
  [[maybe_unused]] auto n = ::write(signal_pipe[1], &c, 1);
  errno = saved_errno;
}

}  // namespace

bool watch_termination_signals(QObject* owner, std::function<void(int signal_number)> on_signal) {
  // The pair is made once and kept: the handler may run at any moment.
  if (signal_pipe[0] < 0) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    // A flood of signals must never block the handler on a full buffer.
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    signal_pipe[0] = ends[0];
    signal_pipe[1] = ends[1];
  }
  auto* notifier = new QSocketNotifier(qintptr(signal_pipe[0]), QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner,
                   [on_signal = std::move(on_signal)] {
                     char c = 0;
                     if (::read(signal_pipe[0], &c, 1) == 1)
                       on_signal(int(static_cast<unsigned char>(c)));
                   });
  struct sigaction sa {};
  sa.sa_handler = write_signal_number;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  return true;
}
