#pragma once
// The delay proxy (tools/delay_proxy) as a child process: a far link on
// loopback in front of a test's own server, which counts the connections
// made through it.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace vx::test {

class DelayProxy {
 public:
  // Forwards 127.0.0.1:port() to 127.0.0.1:target_port, `delay_ms` each way;
  // `extra` are further options (--rate BYTES_PER_SECOND). port() is 0 when
  // it did not start.
  DelayProxy(quint16 target_port, int delay_ms, const QStringList& extra = {});
  ~DelayProxy();  // SIGTERM, then waits
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  quint16 port() const { return port_; }
  // The connections it has accepted so far.
  int accepted();

 private:
  QProcess process_;
  quint16 port_ = 0;
  QString output_;
};

}  // namespace vx::test
