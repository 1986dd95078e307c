// The delay proxy carries bytes unchanged and in order, later by the delay it
// was given, and passes a half-close and a reset on; it counts connections.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/delay_proxy.h"
#include "support/program_binary.h"

using vx::test::DelayProxy;

namespace {

using Clock = std::chrono::steady_clock;

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back into
// `port` in host byte order. On failure the result is -1 and `port` keeps its old value; otherwise
// the caller owns the descriptor.
int listen_on_loopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) return -1;
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// The caller owns and closes the returned blocking socket; -1 means the connection was not made.
int connect_to(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One send may take only part of the data, so the loop goes on from where the last one stopped.
// MSG_NOSIGNAL turns a write to a broken connection into an EPIPE error instead of a SIGPIPE that
// would end the test program. After a failed send the reason is still in errno, which EchoService
// reads.
bool send_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// Reads until the peer ends; the result's second member is the error that
// ended it (0 for an orderly end).
std::pair<std::string, int> read_to_end(int fd, int timeout_ms = 60000) {
  std::string got;
  char buffer[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The timeout covers each wait for more bytes, not the whole transfer, so a slow but steady
    // stream is not cut off.
    if (poll(&p, 1, timeout_ms) <= 0) return {got, ETIMEDOUT};
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return {got, 0};
    if (n < 0) return {got, errno};
    got.append(buffer, static_cast<size_t>(n));
  }
}

// A service that answers each connection with what it was sent, then ends
// its side once the client ended its own; it notes how each client ended.
class EchoService {
 public:
  EchoService() {
    // The listener is up before the thread starts, so port() is valid and clients can connect as
    // soon as the constructor returns.
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] {
      for (;;) {
        const int fd = accept(listener_, nullptr, nullptr);
        // The destructor shuts the listener down, accept then fails, and the thread ends here.
        if (fd < 0) return;
        std::string all;
        char buffer[65536];
        int ended_with = 0;
        for (;;) {
          const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
          if (n == 0) break;
          if (n < 0) {
            ended_with = errno;
            break;
          }
          all.append(buffer, static_cast<size_t>(n));
          // Bytes go back as they arrive, so a client sending a lot has to read at the same time,
          // or the buffers in both directions fill up and both sides block.
          if (!send_all(fd, buffer, static_cast<size_t>(n))) {
            ended_with = errno;
            break;
          }
        }
        close(fd);
        client_ended_with_.store(ended_with);
        received_.store(all.size());
        // Counted last, after the results are stored: a test that has seen the count through
        // wait_finished also sees how that connection ended.
        ++finished_;
      }
    });
  }
  ~EchoService() {
    // The shutdown wakes a thread blocked in accept, so it must come before the join. Connections
    // are served one at a time in that same thread, so one still open would keep the join waiting.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  // `count` is the total since construction, not the number finished during this call.
  bool wait_finished(int count) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (finished_.load() < count && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return finished_.load() >= count;
  }
  int client_ended_with() const { return client_ended_with_.load(); }
  size_t received() const { return received_.load(); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<int> finished_{0};
  // Holds the last finished connection only: 0 after an orderly end, otherwise the errno of the
  // failed recv or send.
  std::atomic<int> client_ended_with_{0};
  std::atomic<size_t> received_{0};
};

// The fixed seed gives the same bytes on every run.
std::string random_bytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

long long millis_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(DelayProxyTest, CarriesManyMegabytesBothWaysInOrder) {
  EchoService echo;
  DelayProxy proxy(static_cast<quint16>(echo.port()), 20);
  ASSERT_NE(proxy.port(), 0);
  const int fd = connect_to(proxy.port());
  ASSERT_GE(fd, 0);
  const std::string sent = random_bytes(24u << 20);
  // Writing needs its own thread because the echo of these 24 MiB comes back while they are still
  // being sent.
  std::thread writer([&] {
    send_all(fd, sent.data(), sent.size());
    // The half-close tells the service that the data is complete; it then closes its side, which
    // is what ends read_to_end.
    shutdown(fd, SHUT_WR);
  });
  const auto [got, error] = read_to_end(fd);
  writer.join();
  close(fd);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "bytes changed or out of order";
  EXPECT_EQ(proxy.accepted(), 1);
}

// Lower bounds only: the delay is there; how much longer a loaded machine
// takes is no business of this test.
TEST(DelayProxyTest, EveryRoundTripCostsTwiceTheDelayAndANewConnectionOneMore) {
  EchoService echo;
  const int delay = 40;
  DelayProxy proxy(static_cast<quint16>(echo.port()), delay);
  ASSERT_NE(proxy.port(), 0);
  const auto start = Clock::now();
  const int fd = connect_to(proxy.port());
  ASSERT_GE(fd, 0);
  char byte = 'x';
  std::vector<long long> trips;
  for (int i = 0; i < 3; ++i) {
    const auto sent_at = Clock::now();
    ASSERT_TRUE(send_all(fd, &byte, 1));
    ASSERT_EQ(recv(fd, &byte, 1, 0), 1);
    // The first trip counts from before the connect, so with a 40 ms delay it must take at least 4
    // * 40 = 160 ms, the later ones 80 ms each.
    trips.push_back(millis_since(i == 0 ? start : sent_at));
  }
  close(fd);
  EXPECT_GE(trips[0], 4 * delay) << "connect and first reply: two round trips";
  EXPECT_GE(trips[1], 2 * delay);
  EXPECT_GE(trips[2], 2 * delay);
}

TEST(DelayProxyTest, ResetOfTheClientReachesTheService) {
  EchoService echo;
  DelayProxy proxy(static_cast<quint16>(echo.port()), 5);
  ASSERT_NE(proxy.port(), 0);
  const int fd = connect_to(proxy.port());
  ASSERT_GE(fd, 0);
  const std::string part = random_bytes(100000);
  ASSERT_TRUE(send_all(fd, part.data(), part.size()));
  // Lingering switched on with a time of zero makes close send a reset instead of an orderly end.
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(fd);
  ASSERT_TRUE(echo.wait_finished(1));
  // The service learns it on its next read (a reset) or its next write (a
  // reset, or a broken pipe once the reset is in).
  EXPECT_TRUE(echo.client_ended_with() == ECONNRESET || echo.client_ended_with() == EPIPE)
      << "an abortive close must not arrive as an orderly end; errno " << echo.client_ended_with();
}

TEST(DelayProxyTest, BandwidthCapSlowsTheTransfer) {
  EchoService echo;
  DelayProxy proxy(static_cast<quint16>(echo.port()), 1, {"--rate", "1000000"});
  ASSERT_NE(proxy.port(), 0);
  const int fd = connect_to(proxy.port());
  ASSERT_GE(fd, 0);
  const std::string sent = random_bytes(500000);
  // Started after the connect, so connection set-up does not help to reach the 500 ms.
  const auto start = Clock::now();
  std::thread writer([&] {
    send_all(fd, sent.data(), sent.size());
    shutdown(fd, SHUT_WR);
  });
  const auto [got, error] = read_to_end(fd);
  writer.join();
  close(fd);
  EXPECT_EQ(got, sent);
  // 500 kB at 1 MB/s each way: at least half a second.
  EXPECT_GE(millis_since(start), 500);
}

TEST(DelayProxyTest, CountsEveryConnection) {
  EchoService echo;
  DelayProxy proxy(static_cast<quint16>(echo.port()), 1);
  ASSERT_NE(proxy.port(), 0);
  for (int i = 0; i < 5; ++i) {
    const int fd = connect_to(proxy.port());
    ASSERT_GE(fd, 0);
    // Nothing is sent, so the service sees the end at once; reading to the end finishes each
    // connection before the next one opens.
    shutdown(fd, SHUT_WR);
    read_to_end(fd);
    close(fd);
  }
  ASSERT_TRUE(echo.wait_finished(5));
  int accepted = 0;
  // Asks up to 50 times, as the count may trail the connections; a count above 5 also stops the
  // loop and fails the check below.
  for (int i = 0; i < 50 && accepted < 5; ++i) accepted = proxy.accepted();
  EXPECT_EQ(accepted, 5);
}

TEST(DelayProxyTest, RefusesAnyAddressOffLoopback) {
  for (const QStringList& arguments :
       {QStringList{"--listen", "0.0.0.0:0", "--to", "127.0.0.1:1", "--delay", "1"},
        QStringList{"--listen", "127.0.0.1:0", "--to", "10.0.0.1:80", "--delay", "1"},
        QStringList{"--listen", "127.0.0.1:0", "--to", "127.0.0.1:80"}}) {
    // The first two argument lists name an address off loopback, one to listen on and one to
    // connect to; the third stays on loopback but lacks the delay. Each must end with exit code 2.
    QProcess process;
    process.start(built_program("vx-delay-proxy"), arguments);
    ASSERT_TRUE(process.waitForFinished(10000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
  }
}

}  // namespace
