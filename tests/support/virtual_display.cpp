#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <algorithm>

namespace vx::test {

namespace {

// `text` as a POSIX extended regular expression that matches just it.
QString literal_pattern(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (QStringLiteral(".[]()*+?{}|^$\\").contains(c)) out += '\\';
    out += c;
  }
  return out;
}

// A minimal X11 client on the server's local socket: enough to intern two
// atoms and send one client message (xdotool has no command for the
// polite close a window manager asks for).
class XConnection {
 public:
  explicit XConnection(const QString& display) {
    socket_.connectToServer("/tmp/.X11-unix/X" + display.mid(1));
  }
  bool set_up() {
    if (!socket_.waitForConnected(5000)) return false;
    // Little-endian, protocol 11.0, no authorization (our own server has none).
    QByteArray request(12, '\0');
    request[0] = 'l';
    qToLittleEndian<quint16>(11, request.data() + 2);
    socket_.write(request);
    QByteArray head;
    if (!read(8, &head) || head[0] != 1) return false;
    QByteArray rest;
    return read(4 * qFromLittleEndian<quint16>(head.constData() + 6), &rest);
  }
  quint32 intern_atom(const QByteArray& name) {
    const int padded = int((name.size() + 3) / 4 * 4);
    QByteArray request(8 + padded, '\0');
    request[0] = 16;  // InternAtom, only_if_exists false
    qToLittleEndian<quint16>(quint16(2 + padded / 4), request.data() + 2);
    qToLittleEndian<quint16>(quint16(name.size()), request.data() + 4);
    std::copy(name.begin(), name.end(), request.begin() + 8);
    socket_.write(request);
    QByteArray reply;
    if (!read(32, &reply) || reply[0] != 1) return 0;
    return qFromLittleEndian<quint32>(reply.constData() + 8);
  }
  // SendEvent of a ClientMessage with `data` to the client that made `window`.
  void send_client_message(quint32 window, quint32 type, quint32 data) {
    QByteArray request(44, '\0');
    request[0] = 25;  // SendEvent, propagate false
    qToLittleEndian<quint16>(11, request.data() + 2);
    qToLittleEndian<quint32>(window, request.data() + 4);
    char* event = request.data() + 12;  // event mask 0: to the window's owner
    event[0] = 33;                      // ClientMessage
    event[1] = 32;                      // format
    qToLittleEndian<quint32>(window, event + 4);
    qToLittleEndian<quint32>(type, event + 8);
    qToLittleEndian<quint32>(data, event + 12);  // data[1]: CurrentTime (0)
    socket_.write(request);
  }
  // A request with a reply after the others: once it comes, they are done.
  bool sync() { return intern_atom("WM_PROTOCOLS") != 0; }

 private:
  bool read(qint64 n, QByteArray* out) {
    out->clear();
    const QDeadlineTimer deadline(5000);
    while (out->size() < n) {
      if (socket_.bytesAvailable() == 0 &&
          !socket_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
      out->append(socket_.read(n - out->size()));
    }
    return true;
  }
  QLocalSocket socket_;
};

}  // namespace

VirtualDisplay::~VirtualDisplay() {
  if (server_.state() != QProcess::NotRunning) {
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
      server_.kill();
      server_.waitForFinished(5000);
    }
  }
}

QString VirtualDisplay::missing_tools() {
  QStringList missing;
  for (const char* tool : {"Xvfb", "xdotool"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) missing << tool;
  return missing.join(' ');
}

bool VirtualDisplay::start(QString* why) {
  // -displayfd: the server picks a free number and writes it once it takes
  // connections. No TCP: only this machine's programs reach it.
  server_.setProcessChannelMode(QProcess::SeparateChannels);
  server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
  if (!server_.waitForStarted(10000)) {
    *why = "Xvfb did not start: " + server_.errorString();
    return false;
  }
  QByteArray out;
  const QDeadlineTimer deadline(20000);
  while (!out.contains('\n')) {
    if (deadline.hasExpired() || server_.state() == QProcess::NotRunning) {
      *why = "Xvfb named no display: " + QString::fromLocal8Bit(server_.readAllStandardError());
      return false;
    }
    server_.waitForReadyRead(200);
    out += server_.readAllStandardOutput();
  }
  name_ = ":" + QString::fromLatin1(out).trimmed();
  return true;
}

std::optional<QByteArray> VirtualDisplay::xdotool(const QStringList& args) const {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", name_);
  p.setProcessEnvironment(env);
  p.start("xdotool", args);
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return std::nullopt;
  return p.readAllStandardOutput();
}

std::optional<ScreenWindow> VirtualDisplay::wait_for_window(const QString& title,
                                                            int timeout_ms) const {
  const QDeadlineTimer deadline(timeout_ms);
  for (;;) {
    const auto found =
        xdotool({"search", "--onlyvisible", "--name", "^" + literal_pattern(title) + "$"});
    const QString id =
        found ? QString::fromLatin1(*found).section('\n', 0, 0).trimmed() : QString();
    if (!id.isEmpty()) {
      // X=.. Y=.. WIDTH=.. HEIGHT=.. one a line.
      if (const auto shell = xdotool({"getwindowgeometry", "--shell", id})) {
        ScreenWindow w;
        w.id = id;
        for (const QByteArray& line : shell->split('\n')) {
          const int v = line.mid(line.indexOf('=') + 1).toInt();
          if (line.startsWith("X=")) w.x = v;
          if (line.startsWith("Y=")) w.y = v;
          if (line.startsWith("WIDTH=")) w.width = v;
          if (line.startsWith("HEIGHT=")) w.height = v;
        }
        if (w.width > 0 && w.height > 0) return w;
      }
    }
    if (deadline.hasExpired()) return std::nullopt;
    QThread::msleep(100);
  }
}

bool VirtualDisplay::request_close(const ScreenWindow& window) const {
  XConnection x(name_);
  if (!x.set_up()) return false;
  const quint32 protocols = x.intern_atom("WM_PROTOCOLS");
  const quint32 delete_window = x.intern_atom("WM_DELETE_WINDOW");
  if (protocols == 0 || delete_window == 0) return false;
  x.send_client_message(window.id.toUInt(), protocols, delete_window);
  return x.sync();
}

bool VirtualDisplay::click(int x, int y) const {
  return xdotool({"mousemove", "--sync", QString::number(x), QString::number(y), "click", "1"})
      .has_value();
}

}  // namespace vx::test
