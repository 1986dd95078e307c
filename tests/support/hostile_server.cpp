/*
 * Answers HTTP requests on a loopback port with whatever a test's callback sends, from plain
 * replies and redirects to dripped or very long bodies. One thread accepts, and each connection
 * gets a thread of its own that reads the request, records it, passes it to the callback with a
 * Peer to write through, and closes the socket. The destructor sets stopping_, which the loops
 * check between short waits, and then joins the threads. The recorded requests are shared with the
 * test under lock_.
 */
#include "support/hostile_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace vx::test {

namespace {

const char* reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    default:
      return "Status";
  }
}

// Reads until `want` bytes are there or the peer/poll gives up.
bool read_some(int fd, QByteArray* into, const std::atomic<bool>& stopping) {
  pollfd p{fd, POLLIN, 0};
  while (!stopping) {
    // The 50 ms limit brings the loop back to the stopping flag even when the peer stays silent.
    const int r = ::poll(&p, 1, 50);
    if (r < 0) return false;
    if (r == 0) continue;
    char buf[16384];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    into->append(buf, static_cast<qsizetype>(n));
    return true;
  }
  return false;
}

}  // namespace

bool HostileServer::Peer::send(const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    if (*stopping_) return false;
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, 50);
    if (r < 0) return false;
    if (r == 0) continue;
    if (p.revents & (POLLERR | POLLHUP)) return false;
    // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE and
    // by default end the whole test process.
    const ssize_t n = ::send(fd_, bytes.constData() + done,
                             static_cast<size_t>(bytes.size() - done), MSG_NOSIGNAL);
    if (n <= 0) return false;
    // send() may take fewer bytes than offered; the next round continues after them.
    done += n;
  }
  return true;
}

bool HostileServer::Peer::pause(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (*stopping_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !*stopping_;
}

bool HostileServer::Peer::reply(int status, const QByteArray& body, const QByteArray& headers) {
  // The blank line that ends the head follows `headers` directly, so each extra header must bring
  // its own \r\n.
  const QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " " + reason_of(status) +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n" + headers + "\r\n";
  return send(head + body);
}

HostileServer::HostileServer(Answer answer) : answer_(std::move(answer)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname() reads back below. If a step
  // fails, the constructor returns before any thread starts.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listen_fd_, 16) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

HostileServer::~HostileServer() {
  stopping_ = true;
  // The acceptor goes first because it alone adds to threads_; walking the list while it still ran
  // would be a race. The listening socket is closed once nothing polls it.
  if (acceptor_.joinable()) acceptor_.join();
  for (std::thread& t : threads_) t.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

QList<HostileServer::Request> HostileServer::requests() const {
  std::lock_guard<std::mutex> g(lock_);
  return requests_;
}

void HostileServer::accept_loop() {
  pollfd p{listen_fd_, POLLIN, 0};
  while (!stopping_) {
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // A thread per connection keeps a slow answer from holding up the next client. Finished
    // threads stay in the list until the destructor joins them.
    threads_.emplace_back([this, fd] {
      serve(fd);
      ::close(fd);
    });
  }
}

void HostileServer::serve(int fd) {
  QByteArray data;
  qsizetype head_end = -1;
  while ((head_end = data.indexOf("\r\n\r\n")) < 0)
    if (!read_some(fd, &data, stopping_) || data.size() > 65536) return;
  Request r;
  // Keeps the \r\n of the last head line, so the search for the first line's end succeeds even
  // without headers: "GET / HTTP/1.1" has head_end 14 and a head of 16 bytes.
  r.head = data.left(head_end + 2);
  r.body = data.mid(head_end + 4);
  const QList<QByteArray> first = r.head.left(r.head.indexOf("\r\n")).split(' ');
  r.method = first.value(0);
  r.target = first.value(1);
  qint64 length = 0;
  for (const QByteArray& line : r.head.split('\n')) {
    const QByteArray l = line.trimmed();
    // 15 is the length of "content-length:". A missing or unreadable number leaves 0, and then no
    // more body is awaited.
    if (l.toLower().startsWith("content-length:")) length = l.mid(15).trimmed().toLongLong();
  }
  while (r.body.size() < length)
    if (!read_some(fd, &r.body, stopping_)) break;
  {
    // Recorded before the answer goes out, so a client that has its reply finds its request in
    // requests(). A body cut short is recorded as far as it came.
    std::lock_guard<std::mutex> g(lock_);
    requests_ << r;
  }
  Peer peer(fd, &stopping_);
  // Runs on the connection's thread, so a callback with state of its own must expect simultaneous
  // calls.
  answer_(r, peer);
  ::shutdown(fd, SHUT_WR);
}

HostileServer::Answer HostileServer::fixed(int status, const QByteArray& body,
                                           const QByteArray& headers) {
  // Captures by value, since the answer runs long after the arguments of this call are gone.
  return [=](const Request&, Peer& p) { p.reply(status, body, headers); };
}

HostileServer::Answer HostileServer::redirect(int status, const QString& location) {
  return fixed(status, "moved\n", "Location: " + location.toUtf8() + "\r\n");
}

HostileServer::Answer HostileServer::drip(int interval_ms, int total_ms) {
  return [=](const Request&, Peer& p) {
    if (!p.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
    // One byte per interval: 100 and 1000 give ten bytes. With no Content-Length, the body ends
    // when the connection does.
    for (int waited = 0; waited < total_ms; waited += interval_ms)
      if (!p.send("1") || !p.pause(interval_ms)) return;
  };
}

HostileServer::Answer HostileServer::endless(qint64 bytes) {
  return [=](const Request&, Peer& p) {
    if (!p.send("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bytes) +
                "\r\nConnection: close\r\n\r\n"))
      return;
    const QByteArray chunk(64 * 1024, 'x');
    // The last piece is cut to fit: 100000 bytes go out as 65536 and 34464, after which `left` is
    // negative and the loop ends.
    for (qint64 left = bytes; left > 0; left -= chunk.size())
      if (!p.send(left >= chunk.size() ? chunk : chunk.left(left))) return;
  };
}

}  // namespace vx::test
