#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include "platform/termination_signals.h"

namespace {

int signal_pipe[2] = {-1, -1};

// The reaction of the watch in force (main thread).
std::function<void(int)>& reaction() {
  static std::function<void(int)> on_signal;
  return on_signal;
}

// The reaction runs on the main thread only, as from the event loop.
bool may_deliver() {
  const QCoreApplication* app = QCoreApplication::instance();
  return signal_pipe[0] >= 0 && reaction() && app && QThread::currentThread() == app->thread();
}

// Hands one signal waiting in the pair to the reaction.
void deliver_signal() {
  char c = 0;
  if (::read(signal_pipe[0], &c, 1) == 1 && reaction())
    reaction()(int(static_cast<unsigned char>(c)));
}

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
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    signal_pipe[0] = ends[0];
    signal_pipe[1] = ends[1];
  }
  reaction() = std::move(on_signal);
  auto* notifier = new QSocketNotifier(qintptr(signal_pipe[0]), QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] { deliver_signal(); });
  QObject::connect(owner, &QObject::destroyed, [] { reaction() = {}; });
  struct sigaction sa {};
  sa.sa_handler = write_signal_number;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  return true;
}

void deliver_waiting_termination_signals() {
  if (!may_deliver()) return;
  pollfd waiting{signal_pipe[0], POLLIN, 0};
  while (::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN)) deliver_signal();
}

int write_watching_termination_signals(int fd, const char* data, std::size_t size, bool wait) {
  while (size > 0) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {signal_pipe[0], POLLIN, 0}};
    const nfds_t count = may_deliver() ? 2 : 1;
    const int ready = ::poll(fds, count, wait ? -1 : 0);
    if (ready < 0) {
      if (errno == EINTR) continue;  // the signal's byte is in the pair now
      return errno;
    }
    if (count == 2 && (fds[1].revents & POLLIN)) {
      deliver_signal();
      continue;
    }
    if (ready == 0) return EAGAIN;
    // No more than a pipe takes whole once it shows room: the write itself
    // never waits, so the next signal is seen at the next poll. A closed
    // pipe or a failing file shows up as the write's error.
    const ssize_t n = ::write(fd, data, size < PIPE_BUF ? size : PIPE_BUF);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!wait) return EAGAIN;
        continue;
      }
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= std::size_t(n);
  }
  return 0;
}
