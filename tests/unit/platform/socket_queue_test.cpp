// What the system says about a TCP connection: its two ends, and how much of
// what was written the peer has not acknowledged yet.
#include "platform/socket_queue.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>
#include <vector>

namespace {

// Checks connected_socket_ends and unacknowledged_socket_bytes against real sockets on the
// loopback address. The first test joins a client to a listener in one thread, compares the
// reported ends with what port_of reads from the system, then fills the client's send buffer and
// drains it at the server end while watching the count. The second passes descriptors that are no
// connected socket and expects a refusal. Fd owns each descriptor, so it is closed even when an
// ASSERT leaves the test early.
struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Gives the port in host byte order, or -1 on failure, a value no real port can equal.
int port_of(int fd, bool peer) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                      : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return rc == 0 ? ntohs(a.sin_port) : -1;
}

}  // namespace

TEST(SocketQueue, UnacknowledgedBytesAreThoseThePeerHasNotTakenYet) {
  Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_GE(listener.fd, 0);
  // A small receive buffer on the peer: most of a megabyte stays with the sender.
  const int small = 16 * 1024;
  ::setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // The port stays 0, so bind() takes a free one; it is read back after listen() for the client to
  // connect to.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener.fd, 1), 0);
  addr.sin_port = htons(static_cast<uint16_t>(port_of(listener.fd, false)));

  Fd client(::socket(AF_INET, SOCK_STREAM, 0));
  // This blocking connect() needs no second thread: the system completes the handshake from the
  // listen queue before accept() is called.
  ASSERT_EQ(::connect(client.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  Fd server(::accept(listener.fd, nullptr, nullptr));
  ASSERT_GE(server.fd, 0);

  SocketEnds ends;
  ASSERT_TRUE(connected_socket_ends(client.fd, &ends));
  EXPECT_EQ(ends.local, QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(ends.local_port, port_of(client.fd, false));
  EXPECT_EQ(ends.peer_port, port_of(listener.fd, false));
  EXPECT_EQ(ends.peer, QHostAddress(QHostAddress::LocalHost));
  ASSERT_TRUE(connected_socket_ends(server.fd, &ends));
  EXPECT_EQ(ends.peer_port, port_of(client.fd, false));

  // An idle connection counts 0, as distinct from the -1 given for something that is no TCP
  // socket.
  EXPECT_EQ(unacknowledged_socket_bytes(client.fd), 0);
  // Write until the send buffer is full: the peer's buffer takes a little,
  // the rest waits unacknowledged.
  ::fcntl(client.fd, F_SETFL, ::fcntl(client.fd, F_GETFL) | O_NONBLOCK);
  const std::vector<char> chunk(64 * 1024, 'x');
  qint64 written = 0;
  for (;;) {
    const ssize_t n = ::send(client.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    // With O_NONBLOCK a full buffer makes send() return -1 instead of hanging. Partial sends are
    // added by their real size, so the total stays exact.
    if (n <= 0) break;
    written += n;
  }
  // At least 65537 bytes must have gone out, or the comparison with half of them would say little.
  ASSERT_GT(written, 4 * small);
  const qint64 waiting = unacknowledged_socket_bytes(client.fd);
  EXPECT_GT(waiting, written / 2) << written;
  EXPECT_LE(waiting, written);

  // Once the peer has read everything, nothing is left unacknowledged.
  std::vector<char> buffer(256 * 1024);
  qint64 read = 0;
  ::fcntl(server.fd, F_SETFL, ::fcntl(server.fd, F_GETFL) | O_NONBLOCK);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 10000) {
    const ssize_t n = ::recv(server.fd, buffer.data(), buffer.size(), 0);
    if (n > 0) read += n;
    // Both conditions are needed: the last bytes can be read here before their acknowledgement
    // reaches the client's side.
    if (read == written && unacknowledged_socket_bytes(client.fd) == 0) break;
    if (n <= 0) QThread::msleep(1);
  }
  EXPECT_EQ(read, written);
  EXPECT_EQ(unacknowledged_socket_bytes(client.fd), 0);
}

TEST(SocketQueue, WhatIsNoConnectedSocketTellsNothing) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  Fd pipe_read(pipe_ends[0]), pipe_write(pipe_ends[1]);
  Fd unconnected(::socket(AF_INET, SOCK_STREAM, 0));
  struct Case {
    const char* name;
    int fd;
  } cases[] = {{"no descriptor", -1}, {"a pipe", pipe_write.fd}, {"a closed descriptor", 100000}};
  for (const Case& c : cases) {
    SocketEnds ends;
    EXPECT_FALSE(connected_socket_ends(c.fd, &ends)) << c.name;
    EXPECT_EQ(unacknowledged_socket_bytes(c.fd), -1) << c.name;
  }
  SocketEnds ends;
  // A TCP socket without a peer is still refused, so being a socket is not enough.
  EXPECT_FALSE(connected_socket_ends(unconnected.fd, &ends));
}
