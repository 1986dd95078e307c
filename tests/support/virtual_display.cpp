#include "support/virtual_display.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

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

bool VirtualDisplay::click(int x, int y) const {
  return xdotool({"mousemove", "--sync", QString::number(x), QString::number(y), "click", "1"})
      .has_value();
}

}  // namespace vx::test
