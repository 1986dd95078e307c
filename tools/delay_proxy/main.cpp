// vx-delay-proxy: a far link on loopback.
//
// Forwards every TCP connection it accepts to one target, both ways, and
// delivers each byte a set time after it arrived, so that a client on this
// machine sees the round trips of a service far away. An optional bandwidth
// cap makes the link a slow one too. Bytes keep their order; an end of data
// (FIN) and a reset travel the same way and with the same delay as the data
// before them.
//
// Usage:
//   vx-delay-proxy --listen 127.0.0.1:PORT --to 127.0.0.1:PORT --delay MS
//                  [--rate BYTES_PER_SECOND] [--buffer BYTES]
//
//   --listen  loopback address only; PORT 0 picks a free port.
//   --to      loopback address of the service.
//   --delay   one-way delay in milliseconds (a round trip costs twice that).
//   --rate    bandwidth cap of each direction of each connection (0: none).
//   --buffer  bytes held in flight per direction before reading stops (the
//             link's window; default 64 MiB).
//
// Output on stdout, one line each, flushed at once:
//   "listening on 127.0.0.1:PORT"   once, when it accepts connections;
//   "accepted N"                    for the Nth connection accepted.
// SIGTERM or SIGINT end it with exit code 0; a usage error exits 2.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

struct Options {
  sockaddr_in listen{};
  sockaddr_in target{};
  Nanos delay{0};
  std::uint64_t rate = 0;  // bytes per second, 0: unlimited
  std::size_t buffer = 64u << 20;
};

bool parse_address(const std::string& text, sockaddr_in& out) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  if (host == "localhost") host = "127.0.0.1";
  out = {};
  out.sin_family = AF_INET;
  if (inet_pton(AF_INET, host.c_str(), &out.sin_addr) != 1) return false;
  if ((ntohl(out.sin_addr.s_addr) >> 24) != 127) return false;  // loopback only
  char* end = nullptr;
  const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || port < 0 || port > 65535 || end == text.c_str() + colon + 1) return false;
  out.sin_port = htons(static_cast<std::uint16_t>(port));
  return true;
}

int usage(const char* why) {
  std::fprintf(stderr,
               "vx-delay-proxy: %s\nusage: vx-delay-proxy --listen 127.0.0.1:PORT --to "
               "127.0.0.1:PORT --delay MS [--rate BYTES_PER_SECOND] [--buffer BYTES]\n",
               why);
  return 2;
}

bool parse_number(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') return false;
  out = value;
  return true;
}

// What one direction of a connection still has to deliver: pieces of bytes,
// each with the moment it may be written, then possibly an end (FIN or reset).
struct Piece {
  Clock::time_point due;
  std::string bytes;
  std::size_t written = 0;
};

enum class End { none, fin, reset };

struct Direction {
  int from = -1;
  int to = -1;
  std::deque<Piece> pieces;
  std::size_t held = 0;            // bytes in pieces not yet written
  End end = End::none;             // what the reading side ended with
  Clock::time_point end_due{};     // when that end reaches the other side
  bool end_delivered = false;
  bool reading = true;             // false once `from` ended or the buffer is full
  Clock::time_point link_free{};   // for the bandwidth cap: when the link is idle again
  Clock::time_point not_before{};  // nothing leaves before this (the far handshake)
};

struct Connection {
  int client = -1;
  int server = -1;
  bool connected = false;  // the connect to the target finished
  Direction up;            // client -> server
  Direction down;          // server -> client
  bool closed = false;
};

class Proxy {
 public:
  explicit Proxy(Options options) : options_(options) {}

  int run() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&options_.listen), sizeof options_.listen) != 0 ||
        listen(listener_, 128) != 0) {
      std::fprintf(stderr, "vx-delay-proxy: cannot listen: %s\n", std::strerror(errno));
      return 1;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
    char host[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &bound.sin_addr, host, sizeof host);
    std::printf("listening on %s:%u\n", host, ntohs(bound.sin_port));
    std::fflush(stdout);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

    watch(listener_, EPOLLIN);
    watch(signal_fd, EPOLLIN);

    std::vector<epoll_event> events(256);
    for (;;) {
      const int timeout = next_timeout_ms();
      const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), timeout);
      if (n < 0 && errno != EINTR) return 1;
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == signal_fd) return 0;
        if (fd == listener_) {
          accept_all();
          continue;
        }
        const auto found = by_fd_.find(fd);
        if (found == by_fd_.end()) continue;
        on_ready(*found->second, fd, events[i].events);
      }
      deliver_due();
      reap();
    }
  }

 private:
  void watch(int fd, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    if (epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event) != 0) epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }

  void accept_all() {
    for (;;) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (client < 0) return;
      const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      const int one = 1;
      setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      const int rc = connect(server, reinterpret_cast<sockaddr*>(&options_.target), sizeof options_.target);
      if (rc != 0 && errno != EINPROGRESS) {
        reset_and_close(client);
        close(server);
        continue;
      }
      auto connection = std::make_unique<Connection>();
      connection->client = client;
      connection->server = server;
      connection->up.from = client;
      connection->up.to = server;
      connection->down.from = server;
      connection->down.to = client;
      // The kernel finished the client's handshake with us at once; far away
      // it costs a round trip before the first byte can leave.
      connection->up.not_before = Clock::now() + 2 * options_.delay;
      by_fd_[client] = connection.get();
      by_fd_[server] = connection.get();
      // The client's bytes are taken at once; they wait for the connect in the queue.
      watch(client, EPOLLIN | EPOLLRDHUP);
      watch(server, EPOLLOUT);
      connections_.push_back(std::move(connection));
      ++accepted_;
      std::printf("accepted %llu\n", static_cast<unsigned long long>(accepted_));
      std::fflush(stdout);
    }
  }

  static void reset_and_close(int fd) {
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd);
  }

  // Interest of one socket: read while its direction reads, write while the
  // other direction has something due for it (or waits for the connect).
  void rewatch(Connection& c, int fd) {
    if (c.closed || hung_up_.count(fd) != 0) return;
    Direction& reading = (fd == c.client) ? c.up : c.down;
    Direction& writing = (fd == c.client) ? c.down : c.up;
    std::uint32_t events = 0;
    if (reading.reading && (fd == c.client || c.connected)) events |= EPOLLIN | EPOLLRDHUP;
    if (fd == c.server && !c.connected) events |= EPOLLOUT;
    if (writing_blocked_.count(fd) != 0 && !writing.pieces.empty()) events |= EPOLLOUT;
    watch(fd, events);
  }

  void on_ready(Connection& c, int fd, std::uint32_t events) {
    if (c.closed) return;
    if (fd == c.server && !c.connected && (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) {
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(c.server, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) {
        // The service is not there: the client sees a reset, after the delay.
        end_direction(c.down, End::reset);
        c.up.reading = false;
        c.connected = true;  // nothing more to wait for
        rewatch(c, c.client);
        return;
      }
      c.connected = true;
      rewatch(c, c.server);
      rewatch(c, c.client);
    }
    if (events & EPOLLOUT) {
      writing_blocked_.erase(fd);
      flush(fd == c.client ? c.down : c.up, c);
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
      read_from(fd == c.client ? c.up : c.down, c);
    }
    if (!c.closed && (events & (EPOLLHUP | EPOLLERR))) {
      // A hang-up is reported whatever the interest: take the socket out of
      // the poll, or it would be reported again at once, for ever. What is
      // still due for it fails on its write and ends the connection.
      Direction& reading = fd == c.client ? c.up : c.down;
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      end_direction(reading, (events & EPOLLERR) || error != 0 ? End::reset : End::fin);
      epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
      hung_up_.insert(fd);
      writing_blocked_.erase(fd);
    }
  }

  void read_from(Direction& d, Connection& c) {
    if (!d.reading) return;
    char buffer[256 * 1024];
    while (d.held < options_.buffer) {
      const ssize_t got = recv(d.from, buffer, sizeof buffer, 0);
      if (got > 0) {
        queue_bytes(d, std::string(buffer, static_cast<std::size_t>(got)));
        continue;
      }
      if (got == 0) {
        end_direction(d, End::fin);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        break;
      } else if (errno == EINTR) {
        continue;
      } else {
        end_direction(d, End::reset);
      }
      break;
    }
    if (d.held >= options_.buffer) d.reading = false;
    rewatch(c, d.from);
  }

  void queue_bytes(Direction& d, std::string bytes) {
    const auto now = Clock::now();
    Clock::time_point leaves = std::max(now, d.not_before);
    if (options_.rate != 0) {
      const auto start = std::max(leaves, d.link_free);
      d.link_free = start + Nanos(static_cast<std::int64_t>(bytes.size() * 1'000'000'000ull / options_.rate));
      leaves = d.link_free;
    }
    d.held += bytes.size();
    d.pieces.push_back(Piece{leaves + options_.delay, std::move(bytes), 0});
  }

  void end_direction(Direction& d, End end) {
    d.reading = false;
    if (d.end != End::none) return;
    d.end = end;
    const auto last = d.pieces.empty() ? Clock::now() + options_.delay : d.pieces.back().due;
    d.end_due = std::max(Clock::now() + options_.delay, last);
  }

  // Writes what is due of one direction; true when something is still waiting.
  void flush(Direction& d, Connection& c) {
    const auto now = Clock::now();
    if (d.to == c.server && !c.connected) return;
    while (!d.pieces.empty() && d.pieces.front().due <= now) {
      Piece& piece = d.pieces.front();
      const ssize_t sent = send(d.to, piece.bytes.data() + piece.written, piece.bytes.size() - piece.written,
                                MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          writing_blocked_.insert(d.to);
          rewatch(c, d.to);
          return;
        }
        if (errno == EINTR) continue;
        // The receiver is gone: the sender learns it as a reset.
        close_connection(c, true);
        return;
      }
      piece.written += static_cast<std::size_t>(sent);
      d.held -= static_cast<std::size_t>(sent);
      if (piece.written == piece.bytes.size()) d.pieces.pop_front();
    }
    if (!d.reading && d.end == End::none && d.held < options_.buffer / 2) {
      d.reading = true;
      rewatch(c, d.from);
    }
    if (d.pieces.empty() && d.end != End::none && !d.end_delivered && d.end_due <= now) {
      d.end_delivered = true;
      if (d.end == End::reset) {
        close_connection(c, true);
        return;
      }
      shutdown(d.to, SHUT_WR);
    }
    if (c.up.end_delivered && c.down.end_delivered) close_connection(c, false);
  }

  void close_connection(Connection& c, bool reset) {
    if (c.closed) return;
    c.closed = true;
    for (int fd : {c.client, c.server}) {
      epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
      by_fd_.erase(fd);
      writing_blocked_.erase(fd);
      hung_up_.erase(fd);
      if (reset)
        reset_and_close(fd);
      else
        close(fd);
    }
  }

  void deliver_due() {
    for (auto& c : connections_) {
      if (c->closed) continue;
      if (writing_blocked_.count(c->server) == 0) flush(c->up, *c);
      if (!c->closed && writing_blocked_.count(c->client) == 0) flush(c->down, *c);
    }
  }

  void reap() {
    std::erase_if(connections_, [](const std::unique_ptr<Connection>& c) { return c->closed; });
  }

  int next_timeout_ms() const {
    Clock::time_point next = Clock::time_point::max();
    for (const auto& c : connections_) {
      if (c->closed) continue;
      for (const Direction* d : {&c->up, &c->down}) {
        // A socket that cannot take more wakes the poll itself when it can.
        if (writing_blocked_.count(d->to) != 0 || (d->to == c->server && !c->connected)) continue;
        if (!d->pieces.empty()) next = std::min(next, d->pieces.front().due);
        else if (d->end != End::none && !d->end_delivered) next = std::min(next, d->end_due);
      }
    }
    if (next == Clock::time_point::max()) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
    return wait < 0 ? 0 : static_cast<int>(wait);
  }

  Options options_;
  int epoll_ = -1;
  int listener_ = -1;
  std::uint64_t accepted_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::unordered_map<int, Connection*> by_fd_;
  std::unordered_set<int> writing_blocked_;  // sockets whose send buffer is full
  std::unordered_set<int> hung_up_;          // sockets taken out of the poll after a hang-up
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool have_listen = false, have_target = false, have_delay = false;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return usage(("missing value after " + name).c_str());
    const char* value = argv[++i];
    std::uint64_t number = 0;
    if (name == "--listen") {
      if (!parse_address(value, options.listen)) return usage("--listen needs a loopback HOST:PORT");
      have_listen = true;
    } else if (name == "--to") {
      if (!parse_address(value, options.target)) return usage("--to needs a loopback HOST:PORT");
      have_target = true;
    } else if (name == "--delay") {
      if (!parse_number(value, number)) return usage("--delay needs milliseconds");
      options.delay = std::chrono::milliseconds(number);
      have_delay = true;
    } else if (name == "--rate") {
      if (!parse_number(value, number)) return usage("--rate needs bytes per second");
      options.rate = number;
    } else if (name == "--buffer") {
      if (!parse_number(value, number) || number == 0) return usage("--buffer needs bytes");
      options.buffer = static_cast<std::size_t>(number);
    } else {
      return usage(("unknown option " + name).c_str());
    }
  }
  if (!have_listen || !have_target || !have_delay) return usage("--listen, --to and --delay are needed");
  return Proxy(options).run();
}
