#pragma once
// A small HTTP server on 127.0.0.1 for answers a real service never gives:
// redirects to other hosts, replies that trickle, replies without end. Each
// connection reads one request and hands it to the test's answer routine on
// a thread of its own; every request is recorded.

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::test {

class HostileServer {
 public:
  struct Request {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QByteArray head;    // request line and headers
    QByteArray body;
  };

  // The answer side of one connection.
  class Peer {
   public:
    // Writes all of `bytes`; false once the client has gone or the server stops.
    bool send(const QByteArray& bytes);
    // Sleeps `ms` unless the server stops first; false when it stopped.
    bool pause(int ms);
    // A whole reply: status line, Content-Length, extra header lines
    // ("Name: value\r\n" each), the body; the connection closes after it.
    bool reply(int status, const QByteArray& body, const QByteArray& headers = {});

   private:
    friend class HostileServer;
    Peer(int fd, const std::atomic<bool>* stopping) : fd_(fd), stopping_(stopping) {}
    int fd_;
    const std::atomic<bool>* stopping_;
  };

  // `answer` runs on the connection's thread; the connection closes when it
  // returns.
  using Answer = std::function<void(const Request&, Peer&)>;

  explicit HostileServer(Answer answer);
  ~HostileServer();  // stops every connection thread and waits for them
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  quint16 port() const { return port_; }
  QString authority() const { return "127.0.0.1:" + QString::number(port_); }
  QString url(const QString& path) const { return "http://" + authority() + path; }
  QList<Request> requests() const;

  // Answers for common cases.
  static Answer fixed(int status, const QByteArray& body, const QByteArray& headers = {});
  static Answer redirect(int status, const QString& location);
  // Headers, then one byte every `interval_ms` until `total_ms` passed (the
  // body ends with the connection, so a client that waits gets it all).
  static Answer drip(int interval_ms, int total_ms);
  // A 200 reply of `bytes` bytes, sent as fast as the client takes them.
  static Answer endless(qint64 bytes);

 private:
  void accept_loop();
  void serve(int fd);

  Answer answer_;
  int listen_fd_ = -1;
  quint16 port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex lock_;
  QList<Request> requests_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace vx::test
