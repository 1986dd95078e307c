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

// The signal pair. Signals and their handlers are the process's, and the
// handler reaches nothing but these descriptors: they are made once, at the
// first watch, and kept for the process's life.
int signal_pipe[2] = {-1, -1};

constexpr char kWatchName[] = "termination_watch";

// The watch in force: the reaction, and the notifier on the pair's reading
// end. It is a child of the application (there is one watch per program,
// as there is one application) and goes with the owner it was made for.
class Watch : public QObject {
 public:
  explicit Watch(std::function<void(int)> on_signal) : on_signal(std::move(on_signal)) {
    setObjectName(kWatchName);
  }
  std::function<void(int)> on_signal;  // empty once its owner is gone
};

Watch* watch_in_force() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return nullptr;
  return dynamic_cast<Watch*>(
      app->findChild<QObject*>(QString::fromLatin1(kWatchName), Qt::FindDirectChildrenOnly));
}

// The reaction runs on the main thread only, as from the event loop.
Watch* deliverable_watch() {
  const QCoreApplication* app = QCoreApplication::instance();
  if (signal_pipe[0] < 0 || !app || QThread::currentThread() != app->thread()) return nullptr;
  Watch* watch = watch_in_force();
  return watch && watch->on_signal ? watch : nullptr;
}

// Hands one signal waiting in the pair to the watch's reaction.
void deliver_signal(Watch* watch) {
  char c = 0;
  if (::read(signal_pipe[0], &c, 1) != 1 || !watch->on_signal) return;
  // A copy: the reaction may end its owner, and the owner's end the watch.
  const std::function<void(int)> reaction = watch->on_signal;
  reaction(int(static_cast<unsigned char>(c)));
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
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // One watch at a time: a new one takes the place of the last.
  delete watch_in_force();
  auto* watch = new Watch(std::move(on_signal));
  watch->setParent(app);
  // The reaction stops with the owner at once; the watch goes from the
  // event loop (the owner may be ending inside the reaction).
  if (owner != app)
    QObject::connect(owner, &QObject::destroyed, watch, [watch] {
      watch->on_signal = {};
      watch->deleteLater();
    });
  auto* notifier = new QSocketNotifier(qintptr(signal_pipe[0]), QSocketNotifier::Read, watch);
  QObject::connect(notifier, &QSocketNotifier::activated, watch, [watch] { deliver_signal(watch); });
  struct sigaction sa {};
  sa.sa_handler = write_signal_number;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  return true;
}

void deliver_waiting_termination_signals() {
  Watch* watch = deliverable_watch();
  if (!watch) return;
  pollfd waiting{signal_pipe[0], POLLIN, 0};
  // The reaction may end the watch: each signal asks for the one in force.
  while (watch && ::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN)) {
    deliver_signal(watch);
    watch = deliverable_watch();
  }
}

int write_watching_termination_signals(int fd, const char* data, std::size_t size, bool wait) {
  while (size > 0) {
    pollfd fds[2] = {{fd, POLLOUT, 0}, {signal_pipe[0], POLLIN, 0}};
    Watch* watch = deliverable_watch();
    const nfds_t count = watch ? 2 : 1;
    const int ready = ::poll(fds, count, wait ? -1 : 0);
    if (ready < 0) {
      if (errno == EINTR) continue;  // the signal's byte is in the pair now
      return errno;
    }
    if (count == 2 && (fds[1].revents & POLLIN)) {
      deliver_signal(watch);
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
