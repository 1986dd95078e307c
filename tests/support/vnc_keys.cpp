/*
 * Speaks just enough of the RFB protocol to press one key in a program that serves its screen over
 * VNC. press_key connects, retrying until its deadline, then the handshake uses what is left of
 * that same deadline, and the key events follow only once the server's opening messages are read
 * to the end.
 */
#include "support/vnc_keys.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtEndian>

namespace vx::test {

namespace {

// Gathers n bytes over as many arrivals as it takes; leftover bytes stay in the socket for the
// next call.
bool read_exactly(QTcpSocket& s, qint64 n, QByteArray* out, QDeadlineTimer deadline) {
  out->clear();
  while (out->size() < n) {
    if (s.bytesAvailable() == 0 &&
        !s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
      return false;
    out->append(s.read(n - out->size()));
    if (deadline.hasExpired() && out->size() < n) return false;
  }
  return true;
}

bool handshake(QTcpSocket& s, QDeadlineTimer deadline) {
  QByteArray b;
  if (!read_exactly(s, 12, &b, deadline) || !b.startsWith("RFB ")) return false;
  const QByteArray version = b;
  s.write(version);  // whatever the server speaks, we speak too
  // In "RFB 003.008" the minor version starts at index 8, giving 8.
  const int minor = version.mid(8, 3).toInt();
  if (minor < 7) {
    // 3.3: the server names the security type.
    if (!read_exactly(s, 4, &b, deadline) || qFromBigEndian<quint32>(b.constData()) != 1)
      return false;
  } else {
    if (!read_exactly(s, 1, &b, deadline)) return false;
    const int count = quint8(b[0]);
    if (count == 0 || !read_exactly(s, count, &b, deadline) || !b.contains('\1')) return false;
    s.write(QByteArray(1, '\1'));  // no authentication
    // From 3.8 on the server reports a result even without authentication; 3.7 goes straight to
    // ClientInit.
    if (minor >= 8) {
      if (!read_exactly(s, 4, &b, deadline) || qFromBigEndian<quint32>(b.constData()) != 0)
        return false;
    }
  }
  s.write(QByteArray(1, '\1'));  // ClientInit: shared
  // ServerInit: size, pixel format, name.
  if (!read_exactly(s, 24, &b, deadline)) return false;
  // The length follows 4 bytes of size and 16 of pixel format.
  const quint32 name_length = qFromBigEndian<quint32>(b.constData() + 20);
  return name_length == 0 || read_exactly(s, name_length, &b, deadline);
}

// Return pressed is 04 01 00 00 00 00 ff 0d: type, down flag, two padding bytes, big-endian
// keysym.
QByteArray key_event(bool down, std::uint32_t keysym) {
  QByteArray m(8, '\0');
  m[0] = 4;
  m[1] = down ? 1 : 0;
  qToBigEndian<quint32>(keysym, m.data() + 4);
  return m;
}

}  // namespace

quint16 free_loopback_port() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

bool press_key(quint16 port, std::uint32_t keysym, int timeout_ms) {
  const QDeadlineTimer deadline(timeout_ms);
  QTcpSocket s;
  for (;;) {
    s.connectToHost(QHostAddress::LocalHost, port);
    if (s.waitForConnected(1000)) break;
    // Resets the socket so that the next connectToHost starts from the unconnected state.
    s.abort();
    if (deadline.hasExpired()) return false;
    QThread::msleep(100);
  }
  if (!handshake(s, deadline)) return false;
  s.write(key_event(true, keysym) + key_event(false, keysym));
  if (!s.waitForBytesWritten(5000)) return false;
  s.flush();
  // Give the server a moment to take the events before we go.
  QThread::msleep(200);
  s.disconnectFromHost();
  return true;
}

}  // namespace vx::test
